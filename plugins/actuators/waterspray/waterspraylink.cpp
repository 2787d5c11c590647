// The link to the EK9000 coupler and the poll cycle: after each set-up the outputs the
// coupler holds are read back and taken over before anything is written; from then on the
// flow control's outputs are written and the inputs read every cycle.
#include "watersprayinstance.h"

#include "waterspraytags.h"

#include <cerrno>

namespace jvl {

void WaterSprayInstance::LinkReconnectTriggered()
{
    if (Tag(QStringLiteral(".Link.Settings")) && !m_linkSettings.isEmpty() && !(m_linkConnected & 1))
        SetUpLink();
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(m_linkConnected), 0, QStringLiteral("publisher"));
}

void WaterSprayInstance::SetUpLink()
{
    QStringList failure;
    m_modbus = ek9000::Connect(m_linkSettings, &failure);
    for (const QString &line : failure)
        Log(1, line);
    if (!m_modbus)
        return;
    m_linkConnected |= 1;
    m_outputsInitialised = false;
    Log(1, QStringLiteral("connected ModBus TCP link to: %1").arg(m_linkSettings));
}

void WaterSprayInstance::ReleaseLink()
{
    if (!LinkUp())
        return;
    ek9000::Close(m_modbus);
    m_linkConnected &= ~1;
    for (int z = 0; z < m_zones.status.size(); ++z) {
        m_zones.status[z] = WaterSprayZones::kNoResponse;
        m_zones.statusBits[z] |= WaterSprayZones::kFailed;
    }
}

// A failed transfer releases the link at once.
bool WaterSprayInstance::Transfer(bool ok, const char *what, int address, int count)
{
    if (ok)
        return LinkUp();
    const QString error = QString::fromLocal8Bit(jvmodbus_strerror(errno));
    ReleaseLink();
    Log(1, QStringLiteral("ModBus TCP FAILED to %1 at %2 for %3: %4").arg(QLatin1String(what)).arg(address).arg(count)
               .arg(error));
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
            Transfer(ek9000::WriteRegisters(m_modbus, ek9000::kOutputBase, outputs, image), "write outputs",
                     ek9000::kOutputBase, outputs);
        } else if (Transfer(ek9000::ReadRegisters(m_modbus, ek9000::kOutputBase, outputs, image), "read back outputs",
                            ek9000::kOutputBase, outputs)) {
            ek9000::TakeOutputs(m_coupler.busConfigAct, m_coupler.outputWords, image, images);
        }
    }
    if (LinkUp()) {
        std::fill(image, image + ek9000::kImageWords, 0);
        const int inputs = qMin(m_coupler.inputWords, ek9000::kImageWords);
        if (Transfer(ek9000::ReadRegisters(m_modbus, 0, inputs, image), "read inputs", 0, inputs))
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
