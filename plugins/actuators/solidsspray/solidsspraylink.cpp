// The link to the EK9000 coupler over Modbus TCP, on the kit's transport and supervisor, and
// the poll cycle: the output image
// written from holding register 2048 on, the input image read from input register 0 on, in
// the largest blocks a request carries; after each set-up the outputs the coupler holds are
// read back and taken over before anything is written. Push buttons, the interlock and the
// analog filter work on the images in between.
#include "solidssprayinstance.h"

#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/ek9000images.h>

#include <QtCore/QDateTime>

#include <cmath>

namespace jvl {

namespace {

const int kOutputBase = ek9000::kOutputBase;
const int kImageWords = ek9000::kImageWords;
// Below this feeding pressure (bar) the beam may not run.
const double kMinimumFeedingPressure = 2.4000000000000004;
const double kFilterDepth = 16.0;  // cycles of the moving average
const quint16 kHighVoltageBit = 0x02;
const quint16 kSystemRunningBit = 0x20;
const quint16 kSystemEnableButton = 0x20;

} // namespace

void SolidsSprayInstance::CreateLink()
{
    m_transport = ek9000::AddCouplerLink(m_links, m_linkSettings, m_pollCycle, m_linkTimeout, m_setup.simulationMode,
                                         [this](int level, const QString &text) { Log(level, text); });
    // The heartbeat counts the coupler's answers; simulated, the link counts as up.
    m_links.setHeartBeatGate([this] { return m_linkConnected != 0; });
    connect(&m_links, &LinkSupervisor::linksUp, this, &SolidsSprayInstance::LinkUpTriggered);
    connect(&m_links, &LinkSupervisor::linkReleased, this, &SolidsSprayInstance::LinkReleased);
    connect(&m_links, &LinkSupervisor::heartBeatChanged, this, &SolidsSprayInstance::LinkHeartBeatTriggered);
}

void SolidsSprayInstance::PublishConnected()
{
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(m_linkConnected), 0, QStringLiteral("publisher"));
}

void SolidsSprayInstance::LinkUpTriggered()
{
    m_linkConnected |= 1;
    m_outputsTakenOver = false;
    // A link that drops every few exchanges comes up as often: one run with the failures.
    LogRepeated(1, QStringLiteral("connected"),
                QStringLiteral("connected ModBus TCP link to: %1 %2").arg(m_linkSettings).arg(m_linkConnected));
    PublishConnected();
}

// Every zone shows the lost link; the supervisor tries again after the link time-out.
void SolidsSprayInstance::LinkReleased()
{
    m_linkConnected &= ~1;
    for (int z = 0; z < m_zones.status.size(); ++z) {
        m_zones.status[z] = SolidsSprayZones::kNoResponse;
        m_zones.statusBits[z] |= SolidsSprayZones::kZoneFailed;
    }
    PublishConnected();
    m_links.armReconnect();
}

void SolidsSprayInstance::ReleaseLink()
{
    m_links.release(0);
}

bool SolidsSprayInstance::ReadInputs(int address, int count, quint16 *words, const char *what)
{
    if (!LinkUp())
        return false;
    const ModbusResult result = ek9000::ReadImage(*m_transport, address, count, words);
    if (!result.done()) {
        ReleaseLink();
        LogRepeated(1, QStringLiteral("transfer failed"),
                    QStringLiteral("ModBus TCP FAILED to %1 from %2 for %3: %4")
                        .arg(QLatin1String(what)).arg(address).arg(count).arg(result.errorText()));
        return false;
    }
    m_links.exchangeCompleted();
    EndQuietRepeated();
    return true;
}

bool SolidsSprayInstance::WriteOutputs(int count, const quint16 *words)
{
    if (!LinkUp())
        return false;
    const ModbusResult result = ek9000::WriteImage(*m_transport, kOutputBase, count, words);
    if (!result.done()) {
        ReleaseLink();
        LogRepeated(1, QStringLiteral("transfer failed"),
                    QStringLiteral("ModBus TCP FAILED to write outputs to %1 for %2: %3")
                        .arg(kOutputBase).arg(count).arg(result.errorText()));
        return false;
    }
    m_links.exchangeCompleted();
    EndQuietRepeated();
    return true;
}

ek9000::Images SolidsSprayInstance::Images()
{
    ek9000::Images images;
    images.digitalInputs = &m_coupler.digitalInputs;
    images.digitalOutputs = &m_coupler.digitalOutputs;
    images.pwmOutputs = &m_coupler.pwmOutputs;
    images.analogInputs = &m_coupler.analogInputs;
    images.analogStatus = &m_coupler.analogStatus;
    images.analogOutputs = &m_coupler.analogOutputs;
    return images;
}

void SolidsSprayInstance::TakeOutputs(const quint16 *image)
{
    ek9000::TakeOutputs(m_coupler.busConfigAct, m_coupler.outputWords, image, Images());
}

void SolidsSprayInstance::PutOutputs(quint16 *image)
{
    ek9000::PutOutputs(m_coupler.busConfigAct, m_coupler.outputWords, image, Images());
}

void SolidsSprayInstance::TakeInputs(const quint16 *image)
{
    ek9000::TakeInputs(m_coupler.busConfigAct, m_coupler.inputWords, image, Images());
}

// After a set-up the coupler's outputs are taken as they are and the switched signals
// follow them; nothing is written in this cycle.
void SolidsSprayInstance::TakeOutputsOver(const quint16 *image)
{
    TakeOutputs(image);
    const quint16 word = m_coupler.digitalOutputs.value(0);
    const char *const signalTags[] = {".Act.FeedingValve", ".Act.HighVoltage", ".Act.FluidizationValve",
                                      ".Act.FluidizationShaker", ".Act.SystemStandby"};
    for (int bit = 0; bit < 5; ++bit) {
        if (BridgePublication *tag = Tag(QLatin1String(signalTags[bit])))
            tag->UpdateChanged(bool(word & (1 << bit)), 0, QVariant());
    }
}

bool SolidsSprayInstance::RunPermission() const
{
    return !m_beam.pressureCalibration && m_beam.systemRetracted == 0 && m_beam.feedingValve
           && !(m_beam.feedingPressure < kMinimumFeedingPressure);
}

// The beam-wide outputs: high voltage and running in digital output word 0, the high
// voltage pulse on the general PWM channels; without run permission every zone's PWM words
// are 0, whatever was written to them.
void SolidsSprayInstance::DriveOutputs()
{
    quint16 &word = m_coupler.digitalOutputs[0];
    const bool highVoltage = m_beam.highVoltage && !m_beam.systemStandby && m_runPermission;
    word = highVoltage ? quint16(word | kHighVoltageBit) : quint16(word & ~kHighVoltageBit);
    m_beam.systemRunning =
        m_runPermission && m_beam.fluidizationValve && m_beam.fluidizationShaker && !m_beam.systemStandby;
    word = m_beam.systemRunning ? quint16(word | kSystemRunningBit) : quint16(word & ~kSystemRunningBit);
    const double width = qBound(0.0, m_setup.highVoltagePulseWidth, 100.0);
    const quint16 pulse = highVoltage ? quint16(std::floor(width / 100.0 * SolidsSprayCoupler::kFullPulse + 0.5)) : 0;
    const int general = qMin(int(m_coupler.pwmOutputs.size()), m_counts.nbrPWMModules * m_counts.nbrPWMChannels);
    for (int i = 0; i < general; ++i)
        m_coupler.pwmOutputs[i] = pulse;
    ComputeZoneOutputs();
    PublishChanged(".EtherCat.DigitalOutputs", m_coupler.digitalOutputs);
    PublishChanged(".EtherCat.PWMOutputs", m_coupler.pwmOutputs);
    PublishChanged(".EtherCat.AnalogOutputs", m_coupler.analogOutputs);
}

// A faulty channel keeps its filtered value.
void SolidsSprayInstance::FilterInputs()
{
    JorvDoubleArray raw;
    raw.resize(m_coupler.analogInputs.size());
    for (int c = 0; c < raw.size(); ++c) {
        raw[c] = (m_coupler.analogStatus[c] & SolidsSprayCoupler::kChannelInvalid) ? m_coupler.analogFiltered.value(c)
                                                               : double(m_coupler.analogInputs[c]);
    }
    m_analogFilter.calculateFilteredProfile(raw, m_coupler.analogFiltered, kFilterDepth);
    PublishChanged(".EtherCat.AnalogFiltered", m_coupler.analogFiltered);
    PublishChanged(".EtherCat.DigitalInputs", m_coupler.digitalInputs);
}

// Each released push button (its input falls from 1 to 0) toggles its signal once; then the
// interlock decides whether the beam counts as retracted.
void SolidsSprayInstance::ReadPushButtons()
{
    const quint16 now = m_coupler.digitalInputs.value(0);
    const quint16 released = quint16(m_previousPushButtons & ~now);
    const struct { const char *suffix; bool SolidsSprayBeam::*flag; } signalTags[] = {
        {".Act.FeedingValve", &SolidsSprayBeam::feedingValve},
        {".Act.HighVoltage", &SolidsSprayBeam::highVoltage},
        {".Act.FluidizationValve", &SolidsSprayBeam::fluidizationValve},
        {".Act.FluidizationShaker", &SolidsSprayBeam::fluidizationShaker},
        {".Act.SystemStandby", &SolidsSprayBeam::systemStandby},
    };
    for (int bit = 0; bit < 5; ++bit) {
        if (!(released & (1 << bit)))
            continue;
        if (BridgePublication *tag = Tag(QLatin1String(signalTags[bit].suffix)))
            tag->UpdateChanged(!(m_beam.*signalTags[bit].flag), 0, QVariant());
    }
    if (released & kSystemEnableButton) {
        m_beam.systemEnable = m_beam.systemEnable ? 0 : 1;
        PublishValue(".Act.SystemEnable", m_beam.systemEnable);
    }
    UpdateRetracted();
}

// Retracted while the interlock input trips or the system is not enabled.
void SolidsSprayInstance::UpdateRetracted()
{
    const quint16 now = m_coupler.digitalInputs.value(0);
    const quint32 interlock = (quint32(now) ^ m_setup.interlockPolarityMask) & m_setup.interlockEnableMask;
    m_beam.systemRetracted = (interlock != 0 || m_beam.systemEnable == 0) ? 1 : 0;
    PublishValue(".Act.SystemRetracted", m_beam.systemRetracted);
}

void SolidsSprayInstance::LinkPollCycleTriggered()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_elapsed = m_previousPoll != 0 && m_previousPoll != now ? now - m_previousPoll : 0;
    m_previousPoll = now;
    quint16 image[kImageWords] = {};
    if (LinkUp()) {
        m_runPermission = RunPermission();
        const int outputs = qMin(m_coupler.outputWords, kImageWords);
        if (!m_outputsTakenOver) {
            LogRepeated(1, QStringLiteral("initial read"),
                        QStringLiteral("ModBus TCP initially reading outputs from %1 for %2").arg(kOutputBase).arg(outputs));
            if (ReadInputs(kOutputBase, outputs, image, "initially read outputs"))
                TakeOutputsOver(image);
        } else {
            DriveOutputs();
            PutOutputs(image);
            WriteOutputs(outputs, image);
        }
    }
    if (LinkUp()) {
        std::fill(image, image + kImageWords, 0);
        if (ReadInputs(0, qMin(m_coupler.inputWords, kImageWords), image, "read inputs")) {
            TakeInputs(image);
            PublishChanged(".EtherCat.AnalogInputs", m_coupler.analogInputs);
            PublishChanged(".EtherCat.AnalogStatus", m_coupler.analogStatus);
            FilterInputs();
            // The first cycle takes no button, but its interlock: a beam that runs keeps its
            // zones' outputs from the first write on.
            if (m_outputsTakenOver)
                ReadPushButtons();
            else
                UpdateRetracted();
            m_previousPushButtons = m_coupler.digitalInputs.value(0);
        }
    }
    if (LinkUp()) {
        Measure();
        CalibratePressureSensors();
        PublishMeasurements();
        PublishCalibrations();
    }
    if (BridgePublication *connected = Tag(QStringLiteral(".Link.Connected")))
        connected->Update(QVariant(m_linkConnected), 0, QStringLiteral("publisher"));
    TagSet::publishOwn(*this, ".Act.Status", m_zones.status);
    TagSet::publishOwn(*this, ".Act.StatusBits", m_zones.statusBits);
    if (LinkUp())
        m_outputsTakenOver = true;
}

} // namespace jvl
