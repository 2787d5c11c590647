/*
 * Carries the common part of a driver instance: its log lines, its database, and its tags with
 * their write checks and handlers. OpenDatabase belongs before CreateTags, because Owner hands the
 * current database pointer to each tag being created. A change then runs from the tag's signal
 * through Dispatch to the handler in the tag's spec, which can store it with TakeScalar or
 * TakeElements. A failed opening is recorded as a start refusal instead of being thrown.
 */
#include <jorvlib/driverinstance.h>

#include "tagwritecheck_p.h"

#include <jorvlib/argumentreader.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>
#include <jorvlib/conversions.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/jorvdbthread3.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/cloud/cloudinstance.h>
#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QtNumeric>

#include <algorithm>
#include <limits>

namespace jvl {

Q_LOGGING_CATEGORY(lcDriverCategory, "jorv.lib.driver")

const QLoggingCategory &lcDriver()
{
    return lcDriverCategory();
}

// With QtInfoMsg as the default threshold, the debug lines of LogCycle stay off until a logging
// rule enables this category, whatever the verbose level is.
Q_LOGGING_CATEGORY(lcDriverCycleCategory, "jorv.lib.driver.cycle", QtInfoMsg)

const QLoggingCategory &lcDriverCycle()
{
    return lcDriverCycleCategory();
}

DriverInstance::DriverInstance(QObject *parent)
    : DriverInstance(nullptr, QString(), &lcDriver, parent)
{
}

DriverInstance::DriverInstance(PluginInterface *plugin, QString instanceName,
                               LogCategory category, QObject *parent)
    : QObject(parent), m_plugin(plugin), m_instanceName(std::move(instanceName)), m_category(category)
{
    // The instance's name follows the plug-in's, so that the lines of many instances of one
    // plug-in in one log can be told apart.
    m_logPrefix = (plugin ? plugin->GetLocalPluginName() : QString()).toLocal8Bit() + ':';
    // Plug-in "P" with instance "A" gives the prefix "P:A:"; without an instance name it is "P:".
    if (!m_instanceName.isEmpty())
        m_logPrefix += LogSafeText(m_instanceName).toLocal8Bit() + ':';
}

void DriverInstance::SetPositionLimits(double minimum, double maximum)
{
    // The write checks of position-limited tags hold this same object, so new limits also apply to
    // tags that already exist.
    m_positionLimits->set(PositionLimits{minimum, maximum});
}

PositionLimits DriverInstance::GetPositionLimits() const
{
    return m_positionLimits->get();
}

void DriverInstance::SetZonePositionLimits(const QVector<PositionLimits> &zones)
{
    m_positionLimits->setZones(zones);
}

DriverInstance::~DriverInstance()
{
    // The tags go first, because they were created with the database pointer that the next line
    // makes invalid.
    DeleteTags();
    delete m_database;
}

void DriverInstance::Log(int level, const QString &text) const
{
    if (m_verboseLevel >= level)
        qCDebug(m_category).noquote() << m_logPrefix.constData() << LogSafeText(text);
}

void DriverInstance::LogRepeated(int level, const QString &kind, const QString &text) const
{
    // take runs whatever the verbose level is. A null text means there is no line to write this
    // time.
    const QString line = m_repeatedLines.take(kind, text);
    if (!line.isNull())
        Log(level, line);
}

void DriverInstance::EndRepeated(const QString &kind) const
{
    m_repeatedLines.end(kind);
}

void DriverInstance::LogCycle(int level, const QString &text) const
{
    if (m_verboseLevel >= level)
        qCDebug(lcDriverCycle).noquote() << m_logPrefix.constData() << LogSafeText(text);
}

void DriverInstance::EndQuietRepeated() const
{
    m_repeatedLines.endQuiet();
}

void DriverInstance::Warn(const QString &text) const
{
    qCWarning(m_category).noquote() << m_logPrefix.constData() << LogSafeText(text);
}

void DriverInstance::WarnArguments(const ArgumentReader &reader) const
{
    for (const QString &line : reader.lines())
        Warn(line);
}

void DriverInstance::LogUpdateRequest(int level, PSAbstract *tag, const JorvVArray &values,
                                      int index) const
{
    // The level is tested here as well as in Log, so that an array is not turned into text for a
    // line nobody would see.
    if (!tag || m_verboseLevel < level)
        return;
    Log(level, QStringLiteral("update request to '%1' %2")
                   .arg(tag->getName(),
                        QString::fromLocal8Bit(Conversions::JorvVArray2Local8(values, index, m_verboseLevel, 1, 3))));
}

BridgePublication *DriverInstance::Tag(const QString &suffix) const
{
    // An unknown suffix yields a default entry and so a null tag. The same holds for a tag adopted
    // without a spec.
    return m_tags.value(suffix).tag;
}

int DriverInstance::TagUnitCount(int) const
{
    return 1;
}

const char *DriverInstance::TranslationContext() const
{
    // metaObject() is virtual, so a subclass with its own Q_OBJECT gets its own class name,
    // namespace included, as the translation context.
    return metaObject()->className();
}

QString DriverInstance::TagDescription(const char *text) const
{
    return QCoreApplication::translate(TranslationContext(), text);
}

TagOwner DriverInstance::Owner() const
{
    return TagOwner{m_plugin, m_database, m_instanceName};
}

bool DriverInstance::OpenDatabase(const QString &name, int logLevel)
{
    QString directory = m_plugin ? m_plugin->getJorvCloud()->GetStorageLocation()
                                 : PropagateCloudInstance()->GetStorageLocation();
    // The plug-in file's own directory stands in when the cloud names no storage location. Without
    // a plug-in an empty directory is passed on as it is.
    if (directory.isEmpty() && m_plugin)
        directory = QFileInfo(m_plugin->GetLocalPluginFileName()).absolutePath();
    const QString pluginName = m_plugin ? m_plugin->GetLocalPluginName() : QString();
    const QString file = vtype3::JorvDBThread3::InstanceDatabaseFile(directory, name, pluginName);
    if (file.isEmpty()) {
        RefuseStart(QStringLiteral("its name '%1' cannot name a database file (path separator, \"..\" or control character)")
                        .arg(name));
        return false;
    }
    // NAME_MAX of the file systems in use; SQLite would only say it cannot open the file.
    constexpr int kLongestFileName = 255;
    // The limit counts UTF-8 bytes, not characters: a name of 150 two-byte letters has 300 bytes
    // and is refused.
    if (QFileInfo(file).fileName().toUtf8().size() > kLongestFileName) {
        RefuseStart(QStringLiteral("cannot open database '%1': the file name is longer than %2 bytes")
                        .arg(file).arg(kLongestFileName));
        return false;
    }
    // SQLite has no login: the database is opened without credentials.
    auto *database = new vtype3::JorvDBThread3(file, QString(), QStringLiteral("localhost"), QString(),
                                               QStringLiteral("QSQLITE"));
    if (!database->isOpen()) {
        RefuseStart(QStringLiteral("cannot open database '%1': %2").arg(file, database->openError()));
        delete database;
        return false;
    }
    // Set only once the file is open, so a failed opening leaves the member unchanged. From here
    // the instance owns the object.
    m_database = database;
    Log(logLevel, QStringLiteral("opened SQL database: '%1'").arg(m_database->getDatabaseName()));
    return true;
}

void DriverInstance::RefuseStart(const QString &reason)
{
    // The first reason stays, so a later failure cannot hide the one that came before it.
    if (m_startRefusal.isEmpty())
        m_startRefusal = reason;
}

void DriverInstance::CloseDatabase(int logLevel)
{
    if (!m_database)
        return;
    // The name is read from the database object, so this line must come before the delete.
    Log(logLevel, QStringLiteral("closing SQL database: '%1'").arg(m_database->getDatabaseName()));
    delete m_database;
    m_database = nullptr;
}

void DriverInstance::DeleteTags()
{
    // The down markers of the first deleted tags would otherwise reach handlers that look
    // up the others.
    for (BridgePublication *tag : qAsConst(m_tagList))
        disconnect(tag, nullptr, this, nullptr);
    // Both containers are emptied before any tag is deleted, so code that runs during the deletion
    // and calls Tag() or TagNames() cannot reach a dying tag.
    m_tags.clear();
    const QList<BridgePublication *> tags = std::move(m_tagList);
    m_tagList.clear();
    qDeleteAll(tags);
}

int DriverInstance::Extent(const TagExtent &extent) const
{
    // With times 4, plus 2 and a unit count of 8 the extent is 34. For kTagUnitOne the count is
    // not asked for, and the result is 6.
    const int multiple = extent.unit == kTagUnitOne ? extent.times : extent.times * TagUnitCount(extent.unit);
    return multiple + extent.plus;
}

void DriverInstance::CreateTags(const TagTable &table)
{
    // Handlers can run while their tag is being created, so a handler finds the tags of earlier
    // rows and its own, but not those of later rows.
    for (int i = 0; i < table.count; ++i)
        CreateTag(table.specs[i]);
}

void DriverInstance::AdoptTag(BridgePublication *tag, const TagSpec *spec)
{
    if (!tag)
        return;
    // Every write into the instance's tags passes this before it is applied: a value the
    // handlers could not take would otherwise reach every follower of the tag.
    Internal::TagWriteRules rules{spec, m_category, m_logPrefix, nullptr};
    // This flag is copied when the tag is adopted; changing the member later does not affect the
    // tag. The position limits below are shared instead.
    rules.boundByShape = m_writesBoundByShape;
    if (spec && spec->positionLimited)
        rules.limits = m_positionLimits;
    // The rules are captured by value because the check outlives this call.
    tag->setWriteCheck([rules](BridgePublication &written, JorvVArray &values, int index) {
        return Internal::CheckTagWrite(rules, written, values, index);
    });
    m_tagList.append(tag);
    // A tag without a spec is still in the list, and so is deleted with the others, but it has no
    // suffix to be found by.
    if (spec)
        m_tags.insert(QString::fromLatin1(spec->suffix), TagEntry{tag, spec});
}

// The spec must outlive the tag: the tag map keeps its address and the connected lambdas keep a
// reference to it. A temporary spec would leave both dangling.
BridgePublication *DriverInstance::CreateTag(const TagSpec &spec)
{
    // A source function wins over the fixed value and receives the instance, so the start value
    // can depend on state set before the tags are created.
    const QVariant initial = spec.initialSource ? spec.initialSource(*this) : spec.initial;
    const JorvVArray initialValues = spec.initialValuesSource ? spec.initialValuesSource(*this) : JorvVArray();
    // Goes into CreateTag empty; afterwards the created handler and the priming call receive it as
    // the tag's starting values.
    JorvVArray values;
    BridgePublication *tag = jvl::CreateTag(Owner(), spec, TagDescription(spec.description),
                                            Extent(spec.columnExtent), Extent(spec.rowExtent), initial,
                                            values, initialValues);
    if (!tag)
        return nullptr;
    // Registered before any handler below can run, so a handler can already look up this tag by
    // its suffix.
    AdoptTag(tag, &spec);

    if (spec.updateHandler) {
        if (spec.updateSignal == TagSignal::EveryUpdate) {
            // Passing this as the context object lets DeleteTags cut the connection, and it makes
            // the handler run in the instance's thread.
            connect(tag, &Publication::NotifyUpdatePluginsSignal, this,
                    [this, &spec, tag](PLUGINID pluginId, JORVID entryId, const JorvVArray &v, int index,
                                       int count, const QVariant &updater) {
                        Dispatch(spec, tag, pluginId, entryId, v, index, count, updater, true);
                    });
        } else {
            // This signal carries no plug-in or entry id, so both are given as 0, and the count is
            // the size of the array.
            connect(tag, &Publication::RequestedUpdateCompleted, this,
                    [this, &spec, tag](const JorvVArray &v, int index, const QVariant &updater) {
                        Dispatch(spec, tag, 0, 0, v, index, v.size(), updater, false);
                    });
        }
    }
    // Runs before the priming call, so whatever it sets up is in place when the update handler
    // first sees the starting values.
    if (spec.createdHandler) {
        const QVariant none;
        spec.createdHandler(*this, TagUpdate{spec, tag, 0, 0, values, 0, values.size(), none});
    }
    // Priming sends the starting values down the same path as a later change, so the driver's held
    // state follows them without waiting for a write.
    if (spec.updateHandler && spec.primedAtCreation()) {
        const QVariant empty{QString()};
        Dispatch(spec, tag, 0, 0, values, 0, values.size(), empty,
                 spec.updateSignal == TagSignal::EveryUpdate);
    }
    return tag;
}

void DriverInstance::Dispatch(const TagSpec &spec, BridgePublication *tag, PLUGINID pluginId,
                              JORVID entryId, const JorvVArray &values, int index, int count,
                              const QVariant &updater, bool everyUpdate)
{
    // An EveryUpdate signal without values ends here, while a completed request with an empty
    // array still reaches the handler.
    if (index < 0 || (everyUpdate && count <= 0))
        return;
    if (spec.updateLogLevel != kHandlerLogs)
        LogUpdateRequest(spec.updateLogLevel, tag, values, index);
    spec.updateHandler(*this, TagUpdate{spec, tag, pluginId, entryId, values, index, count, updater});
}

// Runs a tag's handler on the given values without writing them to the tag. An unknown suffix or a
// tag without a handler is ignored, and Dispatch drops an empty array for an EveryUpdate tag.
void DriverInstance::RunHandler(const QString &suffix, const JorvVArray &values)
{
    const TagEntry entry = m_tags.value(suffix);
    if (!entry.tag || !entry.spec || !entry.spec->updateHandler)
        return;
    Dispatch(*entry.spec, entry.tag, 0, 0, values, 0, values.size(), QVariant(),
             entry.spec->updateSignal == TagSignal::EveryUpdate);
}

void DriverInstance::UpdateVerboseLevel(DriverInstance &instance, const TagUpdate &update)
{
    // The level is taken first, so the line is judged by the new one: a change from 0 to 1 is
    // logged, a change from 1 to 0 is not.
    instance.TakeScalar(update, instance.m_verboseLevel);
    instance.LogUpdateRequest(1, update.tag, update.values, update.index);
}

namespace {

// There is no general body, so a type without a specialization below fails to link instead of
// being converted in some default way.
template <typename T>
T ConvertValue(const QVariant &value, bool *ok);

// The element conversions every driver shares, as the kit's templates use them.
template <typename T, typename Convert>
T Converted(const QVariant &value, bool *ok, Convert convert)
{
    // Starts as zero or false, so a conversion that writes nothing still returns a defined value.
    // Callers must go by ok.
    T out = T();
    *ok = convert(value, &out);
    return out;
}

template <>
int ConvertValue<int>(const QVariant &value, bool *ok)
{
    return Converted<int>(value, ok, elements::ToInt);
}

template <>
quint32 ConvertValue<quint32>(const QVariant &value, bool *ok)
{
    return Converted<quint32>(value, ok, elements::ToUInt);
}

template <>
quint64 ConvertValue<quint64>(const QVariant &value, bool *ok)
{
    return Converted<quint64>(value, ok, elements::ToUInt64);
}

template <>
double ConvertValue<double>(const QVariant &value, bool *ok)
{
    return Converted<double>(value, ok, elements::ToDouble);
}

template <>
bool ConvertValue<bool>(const QVariant &value, bool *ok)
{
    return Converted<bool>(value, ok, elements::ToBool);
}

// The held value after a refusal: unchanged, or the fallback when it is out of range.
template <typename T>
void KeepInRange(const TagRange &range, T &held)
{
    // With a range of 0 to 10 and fallback 5, a held 12 becomes 5 and a held 7 stays.
    // Refusal::Ignore leaves even the 12 alone.
    if (range.refusal != Refusal::Ignore && range.isSet() && !range.contains(double(held)))
        held = range.fallback.value<T>();
}

} // namespace

template <typename T>
bool DriverInstance::TakeScalar(const TagUpdate &update, T &held)
{
    // An update refused here leaves held untouched and republishes nothing, whatever the range's
    // refusal mode is.
    if (!update.oneValueAtStart())
        return false;
    return TakeCreated(update.spec, update.tag, update.values, held);
}

template <typename T>
bool DriverInstance::TakeScalar(const TagUpdate &update, T &held, const TagRange &range)
{
    if (!update.oneValueAtStart())
        return false;
    // The caller's range replaces the one in the spec, which is not consulted.
    return TakeInRange(range, update.tag, update.values, held);
}

template <typename T>
bool DriverInstance::TakeCreated(const TagSpec &spec, BridgePublication *tag, const JorvVArray &values,
                                 T &held)
{
    // Without the oneValueAtStart() test, an array of several values simply gives its first.
    return TakeInRange(spec.valueRange, tag, values, held);
}

// Returns true only when the new value itself was stored in held. A false result can still have
// changed held, to the fallback.
template <typename T>
bool DriverInstance::TakeInRange(const TagRange &range, BridgePublication *tag, const JorvVArray &values,
                                 T &held)
{
    bool ok = false;
    // An empty array leaves ok false and so is treated like a value that does not convert.
    const T value = values.isEmpty() ? T() : ConvertValue<T>(values.at(0), &ok);
    if (range.refusal == Refusal::Fallback) {
        // Stored before the range test, so the log line can name the refused value. With a range
        // of 0 to 10 and fallback 5, a written 12 is held briefly, logged, and replaced by 5.
        if (ok)
            held = value;
        // After a failed conversion this tests the old held value, which also gives way to the
        // fallback if it lies outside.
        if (!range.isSet() || range.contains(double(held)))
            return ok;
        const T fallback = range.fallback.value<T>();
        Log(1, QStringLiteral("%1 %2 out of range %3 to %4, %5 taken")
                   .arg(tag ? tag->getName() : QString())
                   .arg(QVariant::fromValue(held).toString())
                   .arg(range.minimum).arg(range.maximum)
                   .arg(QVariant::fromValue(fallback).toString()));
        held = fallback;
        // Writes the fallback back, so that the tag shows the value the driver really uses.
        if (tag)
            tag->Update(QVariant::fromValue(held), 0, QStringLiteral("publisher"));
        return false;
    }
    const bool taken = ok && (!range.isSet() || range.contains(double(value)));
    if (taken)
        held = value;
    else
        KeepInRange(range, held);
    // UpdateValue sends only a differing value: after a refusal it puts the held one back into the
    // tag, and when the tag already matches it sends nothing. It also accepts a null tag.
    if (range.refusal == Refusal::KeepAndRepublish)
        UpdateValue(tag, QVariant::fromValue(held), 0);
    return taken;
}

JorvVArray DriverInstance::TagNames(const BridgePublication *except) const
{
    JorvVArray names;
    for (BridgePublication *tag : m_tagList) {
        // Names come in order of adoption; a null except leaves none out.
        if (tag != except)
            names.append(QVariant(tag->getName()));
    }
    return names;
}

namespace {

template <typename Array>
void TakeElementsOf(const TagUpdate &update, Array &held)
{
    if (update.index < 0)
        return;
    // Elements beyond held are dropped: four values at index 3 of a five-element array fill
    // elements 3 and 4 only.
    for (int k = 0; k < update.values.size() && update.index + k < int(held.size()); ++k) {
        bool ok = false;
        const auto value = ConvertValue<typename Array::value_type>(update.values.at(k), &ok);
        // An element that does not convert keeps its held value, and the rest are still taken.
        if (ok)
            held[update.index + k] = value;
    }
}

} // namespace

void TakeElements(const TagUpdate &update, JorvIntArray &held)
{
    TakeElementsOf(update, held);
}

void TakeElements(const TagUpdate &update, JorvDoubleArray &held)
{
    TakeElementsOf(update, held);
}

// The value types of scalar tags.
#define JORV_INSTANTIATE_TAKE(T) \
    template bool DriverInstance::TakeScalar<T>(const TagUpdate &, T &); \
    template bool DriverInstance::TakeScalar<T>(const TagUpdate &, T &, const TagRange &); \
    template bool DriverInstance::TakeCreated<T>(const TagSpec &, BridgePublication *, \
                                                 const JorvVArray &, T &); \
    template bool DriverInstance::TakeInRange<T>(const TagRange &, BridgePublication *, \
                                                 const JorvVArray &, T &);
// The member templates are defined in this source file, so code elsewhere links only with the
// types listed here. A new type needs a line here and a ConvertValue specialization.
JORV_INSTANTIATE_TAKE(int)
JORV_INSTANTIATE_TAKE(quint32)
JORV_INSTANTIATE_TAKE(quint64)
JORV_INSTANTIATE_TAKE(double)
JORV_INSTANTIATE_TAKE(bool)
#undef JORV_INSTANTIATE_TAKE

} // namespace jvl
