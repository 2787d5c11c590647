// The RTU line to the slaves: set-up and release on the kit's supervisor, the heartbeat,
// and the poll cycle that writes three blocks to each slave and reads three back.
#include "jmodbusinstance.h"

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/transportmodbus.h>

#include <memory>

namespace jvl {

namespace {

const char *const kOrdinal[] = {"first", "second", "third"};

} // namespace

void JModBusInstance::createLink()
{
    auto transport = std::make_unique<ModbusTransport>(m_linkSettings);
    m_transport = transport.get();
    m_links.addLink(std::move(transport));
    m_links.setLog([this](int level, const QString &text) { Log(level, text); });
    m_links.setRetryInterval(m_c.linkTimeout);
    m_links.setExchangeWindow(m_c.pollCycle + qMax(0, m_c.linkTimeout));
    // Simulated, or refused, the line is never opened.
    m_links.setSimulated(m_c.simulationMode || !m_countsAccepted);
    connect(&m_links, &LinkSupervisor::stateChanged, this, &JModBusInstance::publishConnected);
    connect(&m_links, &LinkSupervisor::linkReleased, this, [this] { m_links.armReconnect(); });
    // The heartbeat counts the slaves' answers, not the channel: a device server accepts
    // connects while the line behind it is dead.
    m_links.setHeartBeatGate([this] { return Connected(); });
    connect(&m_links, &LinkSupervisor::heartBeatChanged, this, [this](int value) {
        if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
            heartBeat->Update(QVariant(value), 0, QStringLiteral("publisher"));
    });
    m_links.startHeartBeat(1000, 99);
}

bool JModBusInstance::Connected() const
{
    return m_links.isConnected(0);
}

void JModBusInstance::publishConnected()
{
    BridgePublication *tag = Tag(QStringLiteral(".Link.Connected"));
    if (!tag)
        return;
    QVariant shown;
    if (tag->RequestData(shown, 0) == 0 || shown.toBool() != Connected())
        tag->Update(QVariant(Connected()), 0, QStringLiteral("publisher"));
}

void JModBusInstance::LinkReconnectTriggered()
{
    if (m_c.simulationMode || !m_countsAccepted)
        return;
    if (Connected() && m_transport->context())
        return;
    m_links.reconnect();
}

void JModBusInstance::ReleaseLink()
{
    m_links.release(0);
}

bool JModBusInstance::writeBlock(int slave, int block)
{
    const JModBusCommon::Block b = m_c.writeBlock(block);
    m_buffer.fill(0);
    m_c.packWriteBlock(slave, block, m_buffer.data());
    if (block == 0)
        noteHeldSetpoints(slave);
    const ModbusResult result = m_transport->writeRegisters(JModBusCommon::kWriteBase + b.offset, b.count,
                                                            m_buffer.data(), kBlockAttempts - 1);
    if (result.done()) {
        m_links.exchangeCompleted();
        return true;
    }
    ReleaseLink();
    LogRepeated(1, QStringLiteral("block failed"),
                QStringLiteral("ModBus FAILED to write %1 block to slave: %2 (%3 attempts: %4)")
                    .arg(QLatin1String(kOrdinal[block])).arg(slave).arg(result.attempts).arg(result.errorText()));
    return false;
}

// A setpoint that the scaling settings put beyond the signed word goes out at the word's end:
// named once when it comes, again after it was sent within the word.
void JModBusInstance::noteHeldSetpoints(int slave)
{
    const int first = (slave - 1) * m_c.groupSize;
    for (int z = first; z < first + m_c.groupSize && z < m_c.nbrZones; ++z) {
        bool held = false;
        const uint16_t word = m_c.setpointWord(m_c.setpoints[z], &held);
        if (!m_heldSetpoints.NewlyHeld(z, held))
            continue;
        Log(1, QStringLiteral("*** zone #%1 setpoint %2 scales to %3, beyond a signed register word "
                              "(%4): %5 sent ***")
                   .arg(z + 1).arg(m_c.setpoints[z]).arg(m_c.scaledSetpoint(m_c.setpoints[z]))
                   .arg(JModBusCommon::kSetpointField.Describe())
                   .arg(int16_t(word)));
    }
}

bool JModBusInstance::readBlock(int slave, int block)
{
    const JModBusCommon::Block b = m_c.readBlock(block);
    m_buffer.fill(0);
    const ModbusResult result = m_transport->readRegisters(JModBusCommon::kReadBase + b.offset, b.count,
                                                           m_buffer.data(), kBlockAttempts - 1);
    if (result.done()) {
        m_links.exchangeCompleted();
        m_c.unpackReadBlock(slave, block, m_buffer.data());
        return true;
    }
    ReleaseLink();
    LogRepeated(1, QStringLiteral("block failed"),
                QStringLiteral("ModBus FAILED to read %1 block from slave: %2 (%3 attempts: %4)")
                    .arg(QLatin1String(kOrdinal[block])).arg(slave).arg(result.attempts).arg(result.errorText()));
    return false;
}

void JModBusInstance::LinkPollCycleTriggered()
{
    Log(3, QStringLiteral("ModBus polling cycle started.."));
    if (!Connected() || !m_transport->context())
        return;
    // A fault that fails a block every few cycles (and drops the link with it) stays one run
    // of lines: a kind ends once cycles went on without it.
    EndQuietRepeated();
    // Until the setpoints are taken over from the slaves, a cycle only reads.
    const bool writes = m_outputsEnabled;
    for (int s = 1; s <= m_c.nbrSlaves && Connected(); ++s) {
        if (jvmodbus_set_slave(m_transport->context(), s) == -1) {
            ReleaseLink();
            LogRepeated(1, QStringLiteral("slave ID"), QStringLiteral("ModBus FAILED to set slave ID: %1").arg(s));
            break;
        }
        bool up = true;
        for (int b = 0; b < 3 && up && writes; ++b)
            up = writeBlock(s, b);
        for (int b = 0; b < 3 && up; ++b)
            up = readBlock(s, b);
    }
    // A lost line publishes nothing of this cycle; the one-shots stay for the next one.
    if (!Connected())
        return;
    if (!m_outputsEnabled) {
        m_outputsEnabled = true;
        for (int z = 0; z < m_c.nbrZones; ++z)
            m_c.setpoints[z] = m_c.positions[z];
        PublishChanged(".Set.Position", m_c.setpoints);
    }
    if (writes)
        publishOneShots();
    publishActualData();
    Log(3, QStringLiteral("ModBus polling cycle finished.."));
}

void JModBusInstance::publishOneShots()
{
    // Sent in exactly one write cycle: the registers hold 0 again from the next one.
    for (JorvIntArray *oneShot : {&m_c.resetFaults, &m_c.zeroDrift, &m_c.autoResetManual, &m_c.startCalibration,
                                  &m_c.stopCalibration})
        std::fill(oneShot->begin(), oneShot->end(), 0);
    PublishChanged(".Set.ResetFaults", m_c.resetFaults);
    PublishChanged(".Set.ZeroDrift", m_c.zeroDrift);
    PublishChanged(".Set.AutoResetManual", m_c.autoResetManual);
    PublishChanged(".Set.StartCalibration", m_c.startCalibration);
    PublishChanged(".Set.StopCalibration", m_c.stopCalibration);
}

} // namespace jvl
