// The instance's side of the legacy line protocol: received bytes and events in, bytes, tags
// and timers out.
#include "jseriallegacylink.h"

#include "jserialinstance.h"

#include <jorvcore/base/timescale.h>

#include <QtCore/QDateTime>

namespace jvl {

JSerialLegacyLink::JSerialLegacyLink(JSerialInstance &instance)
    : m_instance(instance), m_protocol(instance, *this, quint32(QDateTime::currentMSecsSinceEpoch()))
{
    m_receiveTimer.setSingleShot(true);
    m_responseWait.setSingleShot(true);
    connect(&m_receiveTimer, &QTimer::timeout, this, [this] { m_protocol.ReceiveTimeout(); });
    connect(&m_responseWait, &QTimer::timeout, this, [this] { m_protocol.ResponseTimeout(); });
}

JSerialLegacyLink::~JSerialLegacyLink()
{
    m_receiveTimer.stop();
    m_responseWait.stop();
}

void JSerialLegacyLink::HandleEvent(JSerialEvent event)
{
    if (event == JSerialEvent::LinkConnected)
        StartReceiveTimer(m_instance.linkTimeout);
    else if (event == JSerialEvent::LinkDisconnected)
        m_receiveTimer.stop();
    m_protocol.HandleEvent(event);
}

bool JSerialLegacyLink::SendBytes(const QByteArray &bytes)
{
    return m_instance.SendBytes(bytes);
}

void JSerialLegacyLink::Publish(const char *suffix, const JorvIntArray &values)
{
    m_instance.PublishChanged(suffix, values);
}

void JSerialLegacyLink::Publish(const char *suffix, const JorvDoubleArray &values)
{
    m_instance.PublishChanged(suffix, values);
}

void JSerialLegacyLink::Publish(const char *suffix, const JorvBoolArray &values)
{
    m_instance.PublishChanged(suffix, values);
}

void JSerialLegacyLink::PublishValue(const char *suffix, int value)
{
    m_instance.PublishValue(suffix, value);
}

void JSerialLegacyLink::PublishAlarmHead(const JorvIntArray &alarms)
{
    if (BridgePublication *t = m_instance.Tag(QStringLiteral(".AlarmData")))
        t->UpdateChanged(alarms, 0, 1, QVariant(QString()), 2);
}

void JSerialLegacyLink::StartReceiveTimer(int ms)
{
    m_receiveTimer.start(ScaledInterval(ms));
}

void JSerialLegacyLink::StartResponseWait(int ms)
{
    m_responseWait.start(ScaledInterval(ms));
}

void JSerialLegacyLink::StopResponseWait()
{
    m_responseWait.stop();
}

void JSerialLegacyLink::DropLink()
{
    m_instance.DropLink();
}

int JSerialLegacyLink::VerboseLevel() const
{
    return m_instance.VerboseLevel();
}

void JSerialLegacyLink::Log(int level, const QString &text) const
{
    m_instance.Log(level, text);
}

// The instance routes its events and zone sizing to the protocol of a legacy system.

void JSerialInstance::ProcessEvent(JSerialEvent event)
{
    if (m_legacy)
        m_legacy->HandleEvent(event);
}

void JSerialInstance::ResizeZoneArrays()
{
    if (m_legacy)
        m_legacy->Protocol().ResizeZoneArrays();
}

} // namespace jvl
