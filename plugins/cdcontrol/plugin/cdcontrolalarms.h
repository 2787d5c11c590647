#ifndef CDCONTROL_CDCONTROLALARMS_H
#define CDCONTROL_CDCONTROLALARMS_H

#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>

namespace jvl {
class BridgePublication;
class PluginInterface;
namespace vtype3 {
class JorvDBThread3;
}
} // namespace jvl

namespace cdcontrol {

// The alarm and log store of a CD control instance: the text array ".Alarms.History",
// newest entry first, kept in the instance database across restarts, and the actual
// alarms ".Alarms.Actual" that the operation GUI shows. The instance supplies the plug-in,
// the database, its name, verbose level and log prefix through the virtual operations.
// Both tags take entries from the instance only: every write request from outside (a
// form, a peer) is refused with a log line. Used in the instance's thread only, but for
// that refusal, which runs in the writer's thread.
class CdControlAlarms
{
public:
    CdControlAlarms();
    // Frees the own tag list, not the tags (ShutDown deletes them).
    virtual ~CdControlAlarms();

    CdControlAlarms(const CdControlAlarms &) = delete;
    CdControlAlarms &operator=(const CdControlAlarms &) = delete;

    virtual jvl::PluginInterface *Plugin() const;
    virtual jvl::vtype3::JorvDBThread3 *DatabaseThread() const;
    virtual QString InstanceName() const;
    virtual int VerboseLevel() const;
    virtual const char *LogPrefix() const;

    // Creates both tags and writes the start-up entry.
    void CreateTags();
    // Puts "LOG:    " and the text, with the local date and time, at the head of the
    // history; the oldest entry drops out. Dropped silently without the history tag.
    void AddLogEntry(const QString &text);
    // Writes the shut-down entry, then deletes both tags.
    void ShutDown();

    jvl::BridgePublication *AlarmsActual() const { return m_actual; }
    jvl::BridgePublication *AlarmsHistory() const { return m_history; }

private:
    jvl::BridgePublication *m_actual = nullptr;
    jvl::BridgePublication *m_history = nullptr;
    QList<jvl::BridgePublication *> m_ownTags;
    std::atomic<quint64> m_writesRefused{0};
};

} // namespace cdcontrol

#endif // CDCONTROL_CDCONTROLALARMS_H
