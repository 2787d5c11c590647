/*
 * Collects the properties of a tag in chained setters and turns a finished description into a
 * bridge publication. Each setter changes the spec in place and returns it, so a table entry is
 * one expression whose result is copied into the table, and a repeated setter replaces the earlier
 * setting. CreateTag reads the suffix, type, description and kind; column and row counts, the
 * initial value and the element values arrive already resolved, and handler and range are left to
 * the caller.
 */
#include "cdcontroltag.h"

#include <arraypublication.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/jorvdbthread3.h>

#include <QtCore/QCoreApplication>

namespace cdcontrol {

using jvl::vtype3::DBS_Exchange;

TagSpec::TagSpec(const char *suffix, TagKind kind, QMetaType::Type type, QVariant initial,
                 const char *description)
    : suffix(suffix), kind(kind), type(type), initial(std::move(initial)), description(description)
{
}

TagSpec &TagSpec::columns(int times, TagUnit unit, int plus)
{
    columnExtent = TagExtent{times, unit, plus};
    return *this;
}

TagSpec &TagSpec::rows(int times, TagUnit unit)
{
    rowExtent = TagExtent{times, unit};
    return *this;
}

TagSpec &TagSpec::initialFrom(TagInitial from)
{
    initialSource = from;
    return *this;
}

TagSpec &TagSpec::initialValues(TagInitialValues from)
{
    initialValuesSource = from;
    return *this;
}

TagSpec &TagSpec::range(double minimum, double maximum, QVariant fallback, Refusal refusal)
{
    valueRange = TagRange{minimum, maximum, std::move(fallback), refusal};
    return *this;
}

TagSpec &TagSpec::handler(TagHandler handler, TagSignal signal, int logLevel)
{
    updateHandler = handler;
    updateSignal = signal;
    updateLogLevel = logLevel;
    return *this;
}

TagSpec &TagSpec::primed()
{
    primedAtCreation = true;
    return *this;
}

TagSpec &TagSpec::created(TagHandler handler)
{
    createdHandler = handler;
    return *this;
}

QString TagDescription(const char *text)
{
    return QCoreApplication::translate("cdcontrol::CdControl", text);
}

namespace {

struct KindArguments
{
    bool autoUpdate;
    bool tracking;
    DBS_Exchange::PropertyAction propertyAction;
    DBS_Exchange::ValueAction valueAction;
};

// The two stored kinds differ in the property action alone, and Volatile differs from Listing in
// autoUpdate alone. Listing leaves the switch and takes the return below it, so a new kind without
// a case of its own would act as Listing.
KindArguments argumentsOf(TagKind kind)
{
    switch (kind) {
    case TagKind::StoredConfiguration:
        return {true, true, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep};
    case TagKind::StoredResizable:
        return {true, true, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueKeep};
    case TagKind::Volatile:
        return {true, false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard};
    case TagKind::Listing:
        break;
    }
    return {false, false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard};
}

} // namespace

jvl::BridgePublication *CreateTag(const TagOwner &owner, const TagSpec &spec, int columns,
                                  int rows, const QVariant &initial, JorvVArray &values,
                                  const JorvVArray &initialValues)
{
    UserDataProperty record;
    // Text arrays state their type; the others take it from the first initial value.
    const int type = spec.type == QMetaType::QString ? int(QMetaType::QString) : 0;
    jvl::InitPublicationValue(values, initial, record, TagDescription(spec.description), rows,
                              columns, true, type);
    // The shorter array sets the limit: with 4 values and 6 initial ones the last two are dropped,
    // and with the sizes swapped elements 4 and 5 keep the plain initial value.
    for (int k = 0; k < qMin(values.size(), initialValues.size()); ++k)
        values[k] = initialValues.at(k);
    const KindArguments a = argumentsOf(spec.kind);
    auto *tag = new jvl::BridgePublication(owner.plugin, owner.database,
                                           QString::fromLatin1(spec.suffix), record, values,
                                           a.autoUpdate, a.tracking, owner.instanceName,
                                           a.propertyAction, a.valueAction);
    // An unpublished object is deleted here, so the caller gets either a usable tag or null and
    // has nothing to clean up.
    if (!tag->isPublished()) {
        delete tag;
        return nullptr;
    }
    return tag;
}

} // namespace cdcontrol
