#ifndef JORV_DRIVERINSTANCE_H
#define JORV_DRIVERINSTANCE_H

#include <jorvlib/bridgepublication.h>
#include <jorvlib/driverarrays.h>
#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/setpointlimits.h>
#include <jorvlib/tagtable.h>

#include <jorvcore/base/logtext.h>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>

#include <memory>

namespace jvl {

class ArgumentReader;
class PSAbstract;

// A driver's logging category, as Q_LOGGING_CATEGORY defines it.
using LogCategory = const QLoggingCategory &(*)();

// The kit's own logging category, "jorv.lib.driver": the one of a driver instance that
// names none of its own.
JORV3LIB_EXPORT const QLoggingCategory &lcDriver();
// "jorv.lib.driver.cycle": the routine lines every poll cycle or write repeats while all is
// well (LogCycle), of every driver. Off by default, so that a plant's log keeps what changes;
// QT_LOGGING_RULES="jorv.lib.driver.cycle.debug=true" turns them on.
JORV3LIB_EXPORT const QLoggingCategory &lcDriverCycle();

// What every driver instance has: the owning plug-in, the instance prefix of its tags, the
// verbose level, the log with the driver's prefix text and the instance's name
// ("cdcontrol:CD1:") in the driver's category, the instance database and the tags it owns, created from tables.
//
// Lives in one thread, where it is constructed: its tags, handlers and database are created,
// used and deleted there. The owned tags are disconnected from the instance and deleted in
// creation order, then the database closes (a driver may do both earlier itself, to log it).
class JORV3LIB_EXPORT DriverInstance : public QObject
{
    Q_OBJECT

public:
    // An instance without plug-in (tests of a driver's calculations).
    explicit DriverInstance(QObject *parent = nullptr);
    // instanceName: the prefix of the instance's tags (see SetInstanceName).
    DriverInstance(PluginInterface *plugin, QString instanceName, LogCategory category,
                   QObject *parent = nullptr);
    ~DriverInstance() override;

    PluginInterface *Plugin() const { return m_plugin; }
    QString InstanceName() const { return m_instanceName; }
    int VerboseLevel() const { return m_verboseLevel; }
    // The plug-in's name and ":", then the name the instance was made with and ":" (none
    // when it was made without one): what every line of the instance begins with.
    const char *LogPrefix() const { return m_logPrefix.constData(); }
    const QLoggingCategory &Category() const { return m_category(); }
    // Null until OpenDatabase succeeded.
    vtype3::JorvDBThread3 *DatabaseThread() const { return m_database; }
    // Why the instance must not run (its database did not open, an argument without a
    // sound value), or empty. DriverPlugin::Load refuses an instance that has one.
    QString StartRefusal() const { return m_startRefusal; }

    // Debug line with the prefix when the verbose level reaches the level; the text stays
    // one line (names and values it quotes may come from outside: LogSafeText).
    void Log(int level, const QString &text) const;
    // A line of a kind that a fault repeats, as Log writes it but only the 1st, 10th,
    // 100th... of the kind, with the count (RepeatedLines); EndRepeated once the fault is
    // over, so that the next one is written from its start.
    void LogRepeated(int level, const QString &kind, const QString &text) const;
    void EndRepeated(const QString &kind) const;
    // A routine line of every cycle (lcDriverCycle), as Log writes it when that category's
    // debug lines are on.
    void LogCycle(int level, const QString &text) const;
    // Once per polling cycle (or exchange) that went through: ends the kinds not repeated in
    // the last ten calls (RepeatedLines::endQuiet), so a fault back every few cycles stays
    // one run of lines.
    void EndQuietRepeated() const;
    // Warning line with the prefix, whatever the verbose level.
    void Warn(const QString &text) const;
    // The lines of an argument reader (ArgumentReader), each a warning.
    void WarnArguments(const ArgumentReader &reader) const;
    // "update request to '<tag>' <values>" when the verbose level reaches the level, the
    // values shown in the detail of the verbose level.
    void LogUpdateRequest(int level, PSAbstract *tag, const JorvVArray &values, int index) const;

    // The owned tag of a suffix, or null when it was not created.
    BridgePublication *Tag(const QString &suffix) const;
    // The owned tags in creation order.
    const QList<BridgePublication *> &Tags() const { return m_tagList; }
    // Their full names, but except's: what a ".Setup.Items" listing shows.
    JorvVArray TagNames(const BridgePublication *except = nullptr) const;
    // Publishes an array, when it changed, or one value to the owned tag of the suffix;
    // nothing while the tag does not exist.
    template <typename Array>
    void PublishChanged(const char *suffix, const Array &values)
    {
        if (BridgePublication *t = Tag(QLatin1String(suffix)))
            t->UpdateChanged(values, 0, 0, QVariant(QString()), 2);
    }
    template <typename T>
    void PublishValue(const char *suffix, T value)
    {
        if (BridgePublication *t = Tag(QLatin1String(suffix)))
            t->UpdateValue(value, 0, QVariant(QString()));
    }

    // Creates, connects and primes every tag of the table, in its order.
    void CreateTags(const TagTable &table);
    // Creates one tag: the initial value (or the instance's), its shape from the extents,
    // the handler connected to the spec's signal; the created-handler runs, then the
    // handler primes it when the spec says so. Null when it could not be published.
    BridgePublication *CreateTag(const TagSpec &spec);
    // Takes a tag made otherwise into the owned ones (deleted with them); with a spec its
    // suffix finds it. Every owned tag refuses a write before it is applied that holds a
    // non-finite number (NaN, an infinity; also as a text unless the spec's type is text),
    // that ends beyond the tag's shape, or, for a one-value tag with a spec, whose value does
    // not convert to the spec's number type: one warning line names the tag (of a tag's
    // non-finite writes the 1st, 10th, 100th... with the count), and the values in force at the
    // written positions are published again so that the writer sees the write undone. A
    // spec marked limitedToPositions has its numbers limited to the position limits.
    
    void AdoptTag(BridgePublication *tag, const TagSpec *spec = nullptr);
    // The installation's position limits, applied to every write of the tags whose spec is
    // limitedToPositions (setpointlimits.h); unset (0, 0) until the driver sets them. The
    // driver's send paths limit with the same values (PositionLimits::limited).
    void SetPositionLimits(double minimum, double maximum);
    PositionLimits GetPositionLimits() const;
    // Limits of each zone's own, element z for zone z (from 0), that the writes of those
    // tags take in place of the common ones where they are set (a device that reports the
    // travel of each actuator).
    void SetZonePositionLimits(const QVector<PositionLimits> &zones);
    // Runs the handler of a created tag as if its values had been written (index 0).
    void RunHandler(const QString &suffix, const JorvVArray &values);

    // The handler of ".VerboseLevel" (VerboseLevelTag): the level taken as a scalar with the
    // range of its `TagSpec`, then the "update request" line when the new level is 1 or more.
    static void UpdateVerboseLevel(DriverInstance &instance, const TagUpdate &update);

    // Scalar steps of a handler: the value is taken only at index 0 as exactly one value;
    // it converts with a success flag and must lie in the range of the tag's `TagSpec`, else
    // the refusal of the range applies. Returns whether the value was taken. For int, quint32,
    // quint64, double and bool.
    template <typename T>
    bool TakeScalar(const TagUpdate &update, T &held);
    // The same with a range known only when the value arrives (bounds or fallback that
    // follow other settings).
    template <typename T>
    bool TakeScalar(const TagUpdate &update, T &held, const TagRange &range);
    // The same for a value the start routine reads back from a created tag.
    template <typename T>
    bool TakeCreated(const TagSpec &spec, BridgePublication *tag, const JorvVArray &values, T &held);
    template <typename T>
    bool TakeInRange(const TagRange &range, BridgePublication *tag, const JorvVArray &values, T &held);

protected:
    // Whether writes that end beyond a tag's shape, or put a number beyond an int into a
    // one-value tag, are refused by the kit (the default: a driver's tags are as many as its
    // zones). An instance whose handlers take such writes themselves (the CD control, whose
    // tables grow with their settings and keep what does not fit) turns it off before it
    // creates its tags; non-finite values are refused either way.
    void SetWritesBoundByShape(bool bound) { m_writesBoundByShape = bound; }

    struct TagEntry
    {
        BridgePublication *tag = nullptr;
        const TagSpec *spec = nullptr;
    };

    // The count of a driver's tag unit (a key other than kTagUnitOne); 1 unless overridden.
    virtual int TagUnitCount(int unit) const;
    // The tr() context of the tag descriptions; the instance's class name unless overridden.
    virtual const char *TranslationContext() const;
    // A spec's description, translated in that context.
    QString TagDescription(const char *text) const;
    // The tags' owner: plug-in, database and prefix.
    TagOwner Owner() const;

    // The prefix of the tags created from now on (a driver whose prefix follows its
    // arguments sets it before the first tag).
    void SetInstanceName(const QString &instanceName) { m_instanceName = instanceName; }
    // Opens <storage>/<name>.<plugin>.db: the cloud's storage location, else the plug-in
    // file's folder. "opened SQL database: '...'" at the log level. False, with the start
    // refused (naming the file and the reason), for a name that could reach outside the
    // folder or is too long for a file name, and for a file that does not open as an
    // instance database; such a file is left as it is.
    bool OpenDatabase(const QString &name, int logLevel = 1);
    // The instance is not to run: the first reason given stays.
    void RefuseStart(const QString &reason);
    // "closing SQL database: '...'" at the log level, then the database is deleted.
    void CloseDatabase(int logLevel = 1);
    // Disconnects every owned tag from the instance (no handler runs on a half-deleted
    // set), then deletes them in creation order.
    void DeleteTags();

    int m_verboseLevel = 1;
    mutable RepeatedLines m_repeatedLines;
    QHash<QString, TagEntry> m_tags;         // suffix -> tag
    QList<BridgePublication *> m_tagList;    // owned, creation order

private:
    int Extent(const TagExtent &extent) const;
    // Common steps of every handler (ignored updates, the "update request" line), then
    // the handler.
    void Dispatch(const TagSpec &spec, BridgePublication *tag, PLUGINID pluginId, JORVID entryId,
                  const JorvVArray &values, int index, int count, const QVariant &updater,
                  bool everyUpdate);

    PluginInterface *m_plugin = nullptr;
    QString m_instanceName;
    LogCategory m_category;
    QByteArray m_logPrefix;
    vtype3::JorvDBThread3 *m_database = nullptr;  // owned
    // Shared with the write checks, which run in the writers' threads.
    std::shared_ptr<SharedPositionLimits> m_positionLimits = std::make_shared<SharedPositionLimits>();
    bool m_writesBoundByShape = true;
    QString m_startRefusal;
};

// An element write into a per-zone (per-unit) array: element k of the update goes to
// position index + k; positions beyond the array and elements that do not convert (as the
// scalar steps convert: no text that is not a number, no non-finite number, no double
// beyond int) are skipped. Nothing for an index below 0.
JORV3LIB_EXPORT void TakeElements(const TagUpdate &update, JorvIntArray &held);
JORV3LIB_EXPORT void TakeElements(const TagUpdate &update, JorvDoubleArray &held);

// The verbose level of every driver instance: stored, 0 (quiet) to 3 (extensive), 1 at
// first start, an out-of-range write undone.
template <typename Instance>
TagSpecFor<Instance> VerboseLevelTag(const char *description)
{
    return TagSpecFor<Instance>(".VerboseLevel", TagKind::StoredConfiguration, QMetaType::Int, 1, description)
        .range(0, 3, 1)
        .handler(&DriverInstance::UpdateVerboseLevel, TagSignal::WriteRequest, kHandlerLogs);
}

} // namespace jvl

#endif // JORV_DRIVERINSTANCE_H
