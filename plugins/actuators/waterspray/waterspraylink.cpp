// The link to the EK9000 coupler, on the kit's transport and supervisor, and the poll cycle:
// after each set-up the outputs the coupler holds are read back and taken over before
// anything is written; from then on the flow control's outputs are written and the inputs
// read every cycle.
#include "watersprayinstance.h"

#include "waterspraytags.h"


namespace jvl {

void WaterSprayInstance::CreateLink()
{
    m_transport = ek9000::AddCouplerLink(m_links, m_linkSettings, m_pollCycle, m_linkTimeout, m_setup.simulationMode,
                                         [this](int level, const QString &text) { Log(level, text); });
    // The heartbeat counts the coupler's answers; simulated, the link counts as up.
    m_links.setHeartBeatGate([this] { return m_linkConnected != 0; });
    connect(&m_links, &LinkSupervisor::linksUp, this, &WaterSprayInstance::LinkUpTriggered);
    connect(&m_links, &LinkSupervisor::linkReleased, this, &WaterSprayInstance::LinkReleased);
    connect(&m_links, &LinkSupervisor::heartBeatChanged, this, &WaterSprayInstance::LinkHeartBeatTriggered);
}

void WaterSprayInstance::PublishConnected()
{
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(m_linkConnected), 0, QStringLiteral("publisher"));
}

void WaterSprayInstance::LinkUpTriggered()
{
    m_linkConnected |= 1;
    m_outputsInitialised = false;
    // A link that drops every few exchanges comes up as often: one run with the failures.
    LogRepeated(1, QStringLiteral("connected"), QStringLiteral("connected ModBus TCP link to: %1").arg(m_linkSettings));
    PublishConnected();
}

// Every zone shows the lost link; the supervisor tries again after the link time-out.
void WaterSprayInstance::LinkReleased()
{
    m_linkConnected &= ~1;
    for (int z = 0; z < m_zones.status.size(); ++z) {
        m_zones.status[z] = WaterSprayZones::kNoResponse;
        m_zones.statusBits[z] |= WaterSprayZones::kFailed;
    }
    PublishConnected();
    m_links.armReconnect();
}

void WaterSprayInstance::ReleaseLink()
{
    m_links.release(0);
}

// A failed transfer releases the link at once.
bool WaterSprayInstance::Transfer(const ModbusResult &result, const char *what, int address, int count)
{
    if (result.done()) {
        m_links.exchangeCompleted();
        EndQuietRepeated();
        return LinkUp();
    }
    ReleaseLink();
    LogRepeated(1, QStringLiteral("transfer failed"),
                QStringLiteral("ModBus TCP FAILED to %1 at %2 for %3: %4")
                    .arg(QLatin1String(what)).arg(address).arg(count).arg(result.errorText()));
    return false;
}

void WaterSprayInstance::LinkPollCycleTriggered()
{
    quint16 image[ek9000::kImageWords] = {};
    const ek9000::Images images = m_coupler.Images();
    if (LinkUp()) {
        const int outputs = qMin(m_coupler.outputWords, ek9000::kImageWords);
        if (m_outputsInitialised) {
            ComputeOutputs();
            PublishChanged(".EtherCat.PWMOutputs", m_coupler.pwmOutputs);
            PublishChanged(".EtherCat.AnalogOutputs", m_coupler.analogOutputs);
            ek9000::PutOutputs(m_coupler.busConfigAct, m_coupler.outputWords, image, images);
            Transfer(ek9000::WriteImage(*m_transport, ek9000::kOutputBase, outputs, image), "write outputs",
                     ek9000::kOutputBase, outputs);
        } else if (Transfer(ek9000::ReadImage(*m_transport, ek9000::kOutputBase, outputs, image), "read back outputs",
                            ek9000::kOutputBase, outputs)) {
            ek9000::TakeOutputs(m_coupler.busConfigAct, m_coupler.outputWords, image, images);
        }
    }
    if (LinkUp()) {
        std::fill(image, image + ek9000::kImageWords, 0);
        const int inputs = qMin(m_coupler.inputWords, ek9000::kImageWords);
        if (Transfer(ek9000::ReadImage(*m_transport, 0, inputs, image), "read inputs", 0, inputs))
            ek9000::TakeInputs(m_coupler.busConfigAct, m_coupler.inputWords, image, images);
    }
    if (m_linkConnected != 0)
        ComputeActual();
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(m_linkConnected), 0, QStringLiteral("publisher"));
    PublishChanged(".Act.Status", m_zones.status);
    PublishChanged(".Act.StatusBits", m_zones.statusBits);
}

} // namespace jvl
