// The instance's start and end, its per-zone arrays, its timers and the heartbeat.
#include "watersprayinstance.h"

#include "waterspraytags.h"

#include <jorvlib/bridgepublication.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QDateTime>

#include <cmath>
#include <cstdlib>

namespace jvl {

Q_LOGGING_CATEGORY(lcWaterSpray, "jorv.plugin.waterspray")

namespace {

const int kHeartBeatPeriod = 1000;  // ms
// The heartbeat counts 0 .. 3599, then starts again.
const int kHeartBeatWrap = 3600;
// Bit of digital output word 0 that the heartbeat toggles: the coupler's watchdog.
const quint16 kWatchdogBit = 0x80;

} // namespace

// The order matters: the counts size the arrays, the setup gives the simulation mode and limits
// that the set-points and the link read, and the link is created before the timers start. If the
// database cannot be opened, no tags are created and no timer starts.
WaterSprayInstance::WaterSprayInstance(PluginInterface *plugin, const QString &name)
    : DriverInstance(plugin, name, &lcWaterSpray)
{
    Log(1, QStringLiteral("<%1>").arg(name));
    if (!OpenDatabase(name))
        return;
    SetInstanceName(name + QStringLiteral(".WaterSpray"));
    // Seeds std::rand for startPositions, which gives the initial values of .Set.Position.
    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    CreateTags(TagSet::counts());
    CreateTags(TagSet::link());
    SetNbrZones(m_counts.nbrZones);
    CreateTags(TagSet::setup());
    CreateTags(TagSet::setPoints());
    CreateTags(TagSet::modules());
    CreateTags(TagSet::listing());
    CreateTags(TagSet::linkState());
    CreateTags(TagSet::actual());
    CreateLink();
    StartTimers();
    // Simulation takes the place of a connection, so no reconnect is asked for; empty link
    // settings ask for none either.
    if (m_setup.simulationMode) {
        StartSimulation();
    } else if (!m_linkSettings.isEmpty()) {
        m_links.reconnect();
    }
}

WaterSprayInstance::~WaterSprayInstance()
{
    Log(1, QStringLiteral("<%1>").arg(InstanceName()));
    m_pollTimer.stop();
    m_links.stopReconnect();
    m_links.stopHeartBeat();
    // With the signals cut, releaseAll below cannot reach LinkReleased, which would arm a new
    // reconnect during the shutdown.
    disconnect(&m_links, nullptr, this, nullptr);
    if (m_setup.simulationMode) {
        m_beam.systemRetracted = 1;
        PublishValue(".Act.SystemRetracted", m_beam.systemRetracted);
    } else {
        m_links.releaseAll();
    }
    // Published here because the tags are gone after DeleteTags.
    m_linkConnected = 0;
    PublishValue(".Link.Connected", m_linkConnected);
    m_links.resetHeartBeat();
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->UpdateChanged(0, 0, QStringLiteral("publisher"));
    DeleteTags();
    CloseDatabase();
}

// The sizes are read from the live arrays, so a tag sized by one of these units needs SetNbrZones
// to have run first.
int WaterSprayInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    case Zones:
        return m_counts.nbrZones;
    case DigitalInputWords:
        return m_coupler.digitalInputs.size();
    case DigitalOutputWords:
        return m_coupler.digitalOutputs.size();
    case PwmWords:
        return m_coupler.pwmOutputs.size();
    case AnalogChannels:
        return m_coupler.analogInputs.size();
    case AnalogOutputWords:
        return m_coupler.analogOutputs.size();
    default:
        return DriverInstance::TagUnitCount(unit);
    }
}

// Puts the arrays back to their start values. The count is stored first because the coupler's
// Reset derives its sizes from m_counts.
void WaterSprayInstance::SetNbrZones(int nbrZones)
{
    m_counts.nbrZones = nbrZones;
    m_zones.Reset(nbrZones);
    m_coupler.Reset(m_counts);
}

void WaterSprayInstance::StartTimers()
{
    // The argument is the highest count, 3599, not the number of counts.
    m_links.startHeartBeat(kHeartBeatPeriod, kHeartBeatWrap - 1);
    connect(&m_pollTimer, &QTimer::timeout, this, &WaterSprayInstance::LinkPollCycleTriggered);
    m_pollTimer.start(ScaledInterval(m_pollCycle));
}

// The link counts as up, the beam as operational and not retracted, and each zone's sensor
// reads the raw value of its set-point.
void WaterSprayInstance::StartSimulation()
{
    m_linkConnected = 1;
    m_beam.systemRetracted = 0;
    m_beam.beamOperational = 1;
    PublishValue(".Link.Connected", m_linkConnected);
    PublishValue(".Act.SystemRetracted", m_beam.systemRetracted);
    PublishValue(".Act.BeamOperational", m_beam.beamOperational);
    m_coupler.digitalInputs[0] |= 1;
    const int general = m_counts.generalAIChannels();
    // Zone sensors follow the general channels: with one general module of 8 channels, zone 0 is
    // channel 8. The second test stops at the end of the image.
    for (int z = 0; z < m_counts.nbrZones && general + z < m_coupler.analogInputs.size(); ++z) {
        const double position = qBound(m_setup.positionMinimum, m_zones.position[z], m_setup.positionMaximum);
        // Rounds to the nearest raw value: with the default scaling 50 % gives 4915.05 + 13106.8 =
        // 18021.85, so 18022.
        const double raw = std::floor(position * m_setup.positionSlope + m_setup.positionOffset + 0.5);
        // Bounded before the cast, since converting a double outside the range of quint16 is
        // undefined.
        m_coupler.analogInputs[general + z] = quint16(qBound(0.0, raw, 65535.0));
    }
}

void WaterSprayInstance::LinkHeartBeatTriggered(int value)
{
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->Update(QVariant(value), 0, QStringLiteral("publisher"));
    // XOR flips the watchdog bit alone (0x00, 0x80, 0x00 on successive counts) and leaves the
    // other outputs of the word as they are.
    m_coupler.digitalOutputs[0] ^= kWatchdogBit;
    PublishChanged(".EtherCat.DigitalOutputs", m_coupler.digitalOutputs);
}

} // namespace jvl
