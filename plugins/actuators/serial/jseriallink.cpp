// The link to the serial device server: the connection, its retries and state tags, the
// poll and fast-poll timers and the bytes both ways.
#include "jserialinstance.h"

#include "jseriallegacylink.h"
#include "jserialtransport.h"

#include <jorvcore/base/timescale.h>
#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {

namespace {

constexpr int kReconnectInterval = 30000;  // ms
constexpr int kHeartBeatPeriod = 1000;     // ms
constexpr int kHeartBeatLimit = 99;        // published 1 .. 99, then 0
constexpr int kFastPollPeriod = 10;        // ms

} // namespace

void JSerialInstance::startLink()
{
    auto transport = std::make_unique<JSerialTcpTransport>(m_linkSettings);
    m_transport = transport.get();
    m_links.addLink(std::move(transport));
    // The link says its own lines; the supervisor's would repeat them.
    m_links.setLog([](int, const QString &) {});
    // A device server that stays away is tried every retry interval: its 1st, 10th, 100th...
    // attempt is written.
    m_transport->setAttemptHook([this] {
        EventLogRepeated(1, QStringLiteral("connecting"), QStringLiteral("connecting to IP:port %1").arg(m_linkSettings));
    });
    m_links.setRetryInterval(kReconnectInterval);
    connect(&m_links, &LinkSupervisor::linksUp, this, [this](const QVector<int> &) { linksUp(); });
    connect(&m_links, &LinkSupervisor::linkReleased, this, [this](int) { linkReleased(); });

    QTcpSocket *socket = m_transport->socket();
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (!m_dropping && m_links.isConnected(0))
            m_links.release(0);
    });
    connect(socket, &QTcpSocket::readyRead, this, &JSerialInstance::readBytes);

    m_pollTimer.setInterval(ScaledInterval(pollCycle));
    connect(&m_pollTimer, &QTimer::timeout, this, &JSerialInstance::LinkPollCycleTriggered);
    m_pollTimer.start();
    // The legacy line systems run on their events and publish their own heartbeat.
    if (!IsLegacySystem()) {
        m_fastPollTimer.setInterval(ScaledInterval(kFastPollPeriod));
        connect(&m_fastPollTimer, &QTimer::timeout, this, &JSerialInstance::FastPollingTriggered);
        m_fastPollTimer.start();
        // The heartbeat counts while replies pass the parser and end the sequencer's waits,
        // once the actuators are ready after the first complete poll cycle.
        m_links.setExchangeWindow(pollCycle + linkTimeout);
        m_links.setHeartBeatGate([this] { return HeartBeatCounts(); });
        connect(&m_links, &LinkSupervisor::heartBeatChanged, this, [this](int value) {
            heartBeat = value;
            if (BridgePublication *t = tag(".Link.HeartBeat"))
                t->Update(QVariant(value), 0, QStringLiteral("publisher"));
        });
        m_links.startHeartBeat(kHeartBeatPeriod, kHeartBeatLimit);
    }

    // A silent line is noticed from the start, connected or not.
    m_receiver.Start();

    JSerialAddress address;
    if (!JSerialAddress::Parse(m_linkSettings, address)) {
        Log(1, QStringLiteral("no link address, no connection"));
        return;
    }
    m_links.reconnect();
}

void JSerialInstance::linksUp()
{
    linkConnected = true;
    m_asked = false;
    // A master that is dropped for every unanswered command connects again each time: its
    // 1st, 10th, 100th... connection is written.
    EventLogRepeated(1, QStringLiteral("connected"), QStringLiteral("connected to IP:port %1").arg(m_linkSettings));
    // The line's silence counts from here.
    m_receiver.Start();
    PublishValue(".Link.Connected", true);
    if (IsLegacySystem())
        PostEvent(JSerialEvent::LinkConnected);
}

void JSerialInstance::linkReleased()
{
    // A connect that failed leaves the zones as they are; a link that was up and dropped
    // leaves no zone responding.
    if (linkConnected) {
        EventLogRepeated(1, QStringLiteral("disconnected"),
                         QStringLiteral("disconnected from IP:port %1").arg(m_linkSettings));
        DisableAllZones();
    }
    linkConnected = false;
    actuatorsReady = false;
    communicationOk = false;
    PublishValue(".Link.Connected", false);
    if (IsLegacySystem())
        PostEvent(JSerialEvent::LinkDisconnected);
    m_links.armReconnect();
}

void JSerialInstance::DropLink()
{
    if (!m_links.isConnected(0))
        return;
    m_dropping = true;
    m_asked = false;
    m_links.release(0);
    m_dropping = false;
}

void JSerialInstance::DisableAllZones()
{
    MarkAllZonesFailed();
    PublishChanged(".Act.Status", statuses);
}

void JSerialInstance::PublishReceiveTimeout()
{
    if (!IsLegacySystem())
        PublishValue(".Act.NbrZones", 0);
    PublishChanged(".Act.Status", statuses);
    PublishChanged(".AlarmData", alarmData);
}

bool JSerialInstance::SendBytes(const QByteArray &bytes)
{
    if (!linkConnected || !m_transport)
        return false;
    const bool sent = m_transport->socket()->write(bytes) == bytes.size();
    m_asked = m_asked || sent;
    return sent;
}

void JSerialInstance::readBytes()
{
    // Bytes that come before the link counts as connected wait in the socket for the next
    // signal.
    if (!linkConnected)
        return;
    const QByteArray bytes = m_transport->socket()->readAll();
    m_asked = m_asked && bytes.isEmpty();
    Log(4, QStringLiteral("received %1 bytes").arg(bytes.size()));
    // One path for both protocols: the receiver hands the legacy systems' bytes back
    // through ReceiveLegacyByte.
    m_receiver.ReceiveBytes(bytes);
}

void JSerialInstance::ReceiveLegacyByte(char byte)
{
    // Systems 15 and 16: the legacy line reader.
    if (m_legacy)
        m_legacy->ReceiveByte(byte);
}

void JSerialInstance::LinkPollCycleTriggered()
{
    // A fault's lines end once enough polling cycles with replies went without them (a reply
    // is many frames, each of which may carry the fault's noise).
    EndEventRepeats();
    if (m_legacy)
        m_legacy->Protocol().EndQuietRepeats();
    m_pollRequest = true;
    if (IsLegacySystem())
        PostEvent(JSerialEvent::PollTriggered);
}

void JSerialInstance::FastPollingTriggered()
{
    // One step of the block sequencer; it runs only while connected and no reply is
    // awaited.
    if (!linkConnected || !m_receiver.WaitFinished())
        return;
    RunSequencer();
}

} // namespace jvl
