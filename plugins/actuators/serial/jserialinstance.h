#ifndef JVL_JSERIALINSTANCE_H
#define JVL_JSERIALINSTANCE_H

#include "jserialcommon.h"

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/driverinstance.h>
#include <jorvlib/linksupervisor.h>

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtCore/QVector>

#include <memory>

namespace jvl {

class JSerialLegacyLink;
class JSerialTcpTransport;
struct JSerialLegacyTags;
struct JSerialTags;

// "jorv.plugin.jserial": every log line of the driver.
Q_DECLARE_LOGGING_CATEGORY(lcJSerial)

// One loaded serial actuator instance: one actuator system behind a serial device server
// reached over one TCP link. Its tag prefix is the instance name, a dot and the prefix
// word ("PM1.J-Serial"), which also names its database (<storage>/<prefix>.jserial.db).
// The system type and zone count are read once at start, range-checked and written back;
// the link runs on the kit's LinkSupervisor (30 s retries and the heartbeat through the
// time scale), the poll and fast-poll timers drive the protocols.
//
// Lives in one thread (its own with "<prefix>.Link.Threaded=true"): construction, tags,
// timers, socket and slots all run there.
class JSerialInstance : public DriverInstance, public JSerialCommon
{
    Q_OBJECT

public:
    // plugin: the owning jvl::JSerial, which outlives the instance.
    JSerialInstance(PluginInterface *plugin, QString name, QStringList arguments);
    ~JSerialInstance() override;

    // The tag prefix: the instance name, "." and the word "<name>.J-Serial.Prefix=..." or
    // "J-Serial".
    static QString TagPrefix(const QString &name, const QStringList &arguments);
    // The text after "=" of the first argument word holding the key; empty without one.
    static QString ArgumentText(const QStringList &arguments, const QString &key);
    // An argument word read as a switch: false when absent, empty, "0" or "false".
    static bool ArgumentFlag(const QStringList &arguments, const QString &key);

    QString LinkSettings() const { return m_linkSettings; }
    const QVector<int> &ActualQueryCommands() const { return m_actualQueryCommands; }
    const QVector<int> &StatusQueryCommands() const { return m_statusQueryCommands; }

    // Writes the bytes to the device server; false unless connected and all were taken.
    bool SendBytes(const QByteArray &bytes);
    // Marks every zone as not responding (status 9) and disabled, and publishes it.
    void DisableAllZones();

public slots:
    void UpdateLinkPollCycle(JorvVArray values, int index = 0, QVariant userData = QString());
    void UpdateLinkTimeout(JorvVArray values, int index = 0, QVariant userData = QString());
    void LinkPollCycleTriggered();
    void FastPollingTriggered();

private:
    friend struct JSerialTags;
    friend struct JSerialLegacyTags;

    int TagUnitCount(int unit) const override;
    void EventLog(int level, const QString &text) const override;
    // The legacy line systems (15 and 16) hand both to their protocol.
    void ProcessEvent(JSerialEvent event) override;
    void ResizeZoneArrays() override;

    BridgePublication *tag(const char *suffix) const { return Tag(QLatin1String(suffix)); }

    // The one-value link settings of a handler: a convertible value is taken, one out of
    // range replaced by the fallback and published back. Other writes are ignored.
    void takeLinkValue(const JorvVArray &values, int index, int low, int high, int fallback,
                       int &held, const char *suffix);
    void chooseQueryCommands();
    void startLink();
    void linksUp();
    void linkReleased();
    void readBytes();

    QStringList m_arguments;  // during construction only
    QString m_linkSettings = QStringLiteral("127.0.0.1:7");
    QVector<int> m_actualQueryCommands;
    QVector<int> m_statusQueryCommands;
    int m_nbrActuators = 0;
    bool m_pollRequest = false;
    bool m_linkIdle = true;
    JSerialTcpTransport *m_transport = nullptr;  // owned by m_links
    LinkSupervisor m_links;
    QTimer m_pollTimer;
    QTimer m_fastPollTimer;
    std::unique_ptr<JSerialLegacyLink> m_legacy;  // systems 15 and 16 only
};

} // namespace jvl

#endif // JVL_JSERIALINSTANCE_H
