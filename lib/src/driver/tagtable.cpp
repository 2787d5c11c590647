#include <jorvlib/tagtable.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/tagpreparation.h>

namespace jvl {

using vtype3::DBS_Exchange;

TagSpec::TagSpec(const char *suffix, TagKind kind, QMetaType::Type type, QVariant initial,
                 const char *description)
    : suffix(suffix), kind(kind), type(type), initial(std::move(initial)), description(description)
{
}

bool TagSpec::restored() const
{
    return kind == TagKind::StoredConfiguration || kind == TagKind::StoredResizable
        || kind == TagKind::RestoredOnly;
}

bool TagSpec::primedAtCreation() const
{
    return priming == TagPriming::Always || (priming == TagPriming::Restored && restored());
}

namespace {

struct KindArguments
{
    bool autoUpdate;
    bool tracking;
    DBS_Exchange::PropertyAction propertyAction;
    DBS_Exchange::ValueAction valueAction;
};

KindArguments argumentsOf(TagKind kind)
{
    switch (kind) {
    case TagKind::StoredConfiguration:
        return {true, true, DBS_Exchange::PropertyKeep, DBS_Exchange::ValueKeep};
    case TagKind::StoredResizable:
        return {true, true, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueKeep};
    case TagKind::Volatile:
        return {true, false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard};
    case TagKind::RestoredOnly:
        return {true, false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueKeep};
    case TagKind::Listing:
        break;
    }
    return {false, false, DBS_Exchange::PropertyKeepRenewValues, DBS_Exchange::ValueDiscard};
}

} // namespace

BridgePublication *CreateTag(const TagOwner &owner, const TagSpec &spec, const QString &description,
                             int columns, int rows, const QVariant &initial, JorvVArray &values,
                             const JorvVArray &initialValues)
{
    UserDataProperty record;
    // Text arrays state their type; the others take it from the first initial value.
    const int type = spec.type == QMetaType::QString ? int(QMetaType::QString) : 0;
    InitTagValues(values, initial, record, description, rows, columns, true, type);
    for (int k = 0; k < qMin(values.size(), initialValues.size()); ++k)
        values[k] = initialValues.at(k);
    const KindArguments a = argumentsOf(spec.kind);
    auto *tag = new BridgePublication(owner.plugin, owner.database, QString::fromLatin1(spec.suffix),
                                      record, values, a.autoUpdate, a.tracking, owner.instanceName,
                                      a.propertyAction, a.valueAction);
    if (!tag->isPublished()) {
        delete tag;
        return nullptr;
    }
    return tag;
}

} // namespace jvl
