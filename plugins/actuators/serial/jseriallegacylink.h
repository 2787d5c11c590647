#ifndef JVL_JSERIALLEGACYLINK_H
#define JVL_JSERIALLEGACYLINK_H

#include "jseriallegacy.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

namespace jvl {

class JSerialInstance;

// The legacy line protocol of one instance of system 15 or 16: its bytes, tags, log and the
// receive and reply-wait timers go through the instance. Lives in the instance's thread.
class JSerialLegacyLink : public QObject, public JSerialLegacyPort
{
public:
    explicit JSerialLegacyLink(JSerialInstance &instance);
    ~JSerialLegacyLink() override;

    JSerialLegacy &Protocol() { return m_protocol; }
    const JSerialLegacy &Protocol() const { return m_protocol; }
    // A byte read from the link, in arrival order.
    void ReceiveByte(char byte) { m_protocol.ReceiveByte(byte); }
    // One event of the instance's queue.
    void HandleEvent(JSerialEvent event);

    bool SendBytes(const QByteArray &bytes) override;
    void Publish(const char *suffix, const JorvIntArray &values) override;
    void Publish(const char *suffix, const JorvDoubleArray &values) override;
    void Publish(const char *suffix, const JorvBoolArray &values) override;
    void PublishValue(const char *suffix, int value) override;
    void PublishAlarmHead(const JorvIntArray &alarms) override;
    void StartReceiveTimer(int ms) override;
    void StartResponseWait(int ms) override;
    void StopResponseWait() override;
    void DropLink() override;
    int VerboseLevel() const override;
    void Log(int level, const QString &text) const override;

private:
    JSerialInstance &m_instance;
    QTimer m_receiveTimer;
    QTimer m_responseWait;
    JSerialLegacy m_protocol;
};

} // namespace jvl

#endif // JVL_JSERIALLEGACYLINK_H
