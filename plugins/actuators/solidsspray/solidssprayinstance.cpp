// The instance's start and end, its per-zone arrays, its timers and the heartbeat.
#include "solidssprayinstance.h"

#include "solidsspraytags.h"

#include <jorvlib/bridgepublication.h>

#include <jorvcore/base/timescale.h>

#include <QtCore/QDateTime>

#include <cmath>

namespace jvl {

// Runs the life of one spray instance, from opening its database and building its tags to the
// final publications before the tags go. The constructor works in stages that depend on each
// other: counts size the arrays, the arrays give the later tag tables their extents, and the link
// has its handlers before the timers start. After that, timers and link signals drive everything.
// The heartbeat and the poll cycle share the coupler's output words: one changes them in memory,
// the other sends them.
Q_LOGGING_CATEGORY(lcSolidsSpray, "jorv.plugin.solids-spray")

namespace {

const int kHeartBeatPeriod = 1000;  // ms
// The heartbeat counts 0 .. 599, then starts again.
const int kHeartBeatWrap = 600;
// Bit of digital output word 0 that the heartbeat toggles: the coupler's watchdog.
const quint16 kWatchdogBit = 0x80;
// How long a pressure calibration request lasts after its last write.
const int kCalibrationPeriod = 10000;  // ms

} // namespace

SolidsSprayInstance::SolidsSprayInstance(PluginInterface *plugin, const QString &name)
    : DriverInstance(plugin, name, &lcSolidsSpray)
{
    Log(1, QStringLiteral("<%1>").arg(name));
    // Without a database the instance stays without tags, link handlers or timers, yet the
    // destructor still runs in full, hence its null checks on tags.
    if (!OpenDatabase(name))
        return;
    SetInstanceName(name + QStringLiteral(".SolidsSpray"));
    // Seeded ahead of the first tag table, because simulation presets draw from this generator.
    m_random.seed(quint32(QDateTime::currentSecsSinceEpoch()));
    CreateTags(TagSet::counts());
    Log(1, QStringLiteral("Jorv SolidsSpray actuator: feed groups: %1, zone groups: %2, zone PWMs: %3, zone AIs: %4")
               .arg(m_counts.feedGroups())
               .arg(m_counts.zoneGroups())
               .arg(m_counts.zonePWMModules())
               .arg(m_counts.zoneAIModules()));
    CreateTags(TagSet::link());
    // Must stand between the counts and the tables below: TagUnitCount reports the sizes of the
    // arrays filled here.
    SetNbrZones(m_counts.nbrZones);
    CreateTags(TagSet::setup());
    CreateTags(TagSet::setPoints());
    CreateTags(TagSet::modules());
    CreateTags(TagSet::listing());
    CreateTags(TagSet::linkState());
    CreateTags(TagSet::actual());
    CreateLink();
    StartTimers();
    if (m_setup.simulationMode) {
        StartSimulation();
    } else if (!m_linkSettings.isEmpty()) {
        m_links.reconnect();
    }
}

SolidsSprayInstance::~SolidsSprayInstance()
{
    Log(1, QStringLiteral("<%1>").arg(InstanceName()));
    // Cut off first, so that a late timeout cannot run the handler during teardown. The timer is
    // stopped only after the write below, which also covers a start caused by that write.
    disconnect(&m_calibrationTimer, nullptr, this, nullptr);
    if (BridgePublication *calibration = Tag(QStringLiteral(".Act.PressureCalibration")))
        calibration->UpdateChanged(false, 0, QVariant());
    m_calibrationTimer.stop();
    m_pollTimer.stop();
    m_links.stopReconnect();
    m_links.stopHeartBeat();
    // Has to precede releaseAll: a release signal reaching LinkReleased would mark every zone as
    // failed and arm a new reconnect.
    disconnect(&m_links, nullptr, this, nullptr);
    m_links.releaseAll();
    if (m_setup.simulationMode) {
        m_beam.systemRetracted = 1;
        PublishValue(".Act.SystemRetracted", m_beam.systemRetracted);
    }
    m_linkConnected = 0;
    PublishValue(".Link.Connected", m_linkConnected);
    m_links.resetHeartBeat();
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->UpdateChanged(0, 0, QStringLiteral("publisher"));
    // Every closing value above is published through a tag, so the tags go only now.
    DeleteTags();
    CloseDatabase();
}

int SolidsSprayInstance::TagUnitCount(int unit) const
{
    switch (unit) {
    case ListedTags:
        return m_tagList.size();
    case Zones:
        return m_counts.nbrZones;
    case FeedGroups:
        return m_counts.feedGroups();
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

void SolidsSprayInstance::SetNbrZones(int nbrZones)
{
    // Stored first, as both resets take their sizes from m_counts.
    m_counts.nbrZones = nbrZones;
    m_zones.Reset(m_counts);
    m_coupler.Reset(m_counts);
}

void SolidsSprayInstance::StartTimers()
{
    m_links.startHeartBeat(kHeartBeatPeriod, kHeartBeatWrap - 1);
    connect(&m_pollTimer, &QTimer::timeout, this, &SolidsSprayInstance::LinkPollCycleTriggered);
    m_pollTimer.start(ScaledInterval(m_pollCycle));
    connect(&m_calibrationTimer, &QTimer::timeout, this, &SolidsSprayInstance::CalibrationRunTriggered);
    m_calibrationTimer.setSingleShot(true);
    // Only the interval is set here; the timer isn't started with the others.
    m_calibrationTimer.setInterval(ScaledInterval(kCalibrationPeriod));
}

void SolidsSprayInstance::StartSimulation()
{
    // Set by hand, this also opens the heartbeat gate from CreateLink, which tests for a nonzero
    // value.
    m_linkConnected = 1;
    m_beam.systemEnable = 1;
    m_beam.systemRetracted = 0;
    PublishValue(".Link.Connected", m_linkConnected);
    PublishValue(".Act.SystemEnable", m_beam.systemEnable);
    PublishValue(".Act.SystemRetracted", m_beam.systemRetracted);
    // Each zone's input reads the raw value of its set-point, held within the position
    // range and within a word.
    const int general = m_counts.generalAIChannels();
    // Zone inputs follow the general channels: with 4 general channels, zone 1 is at index 4. The
    // second condition ends the loop early if the array has fewer channels than zones need.
    for (int z = 0; z < m_counts.nbrZones && general + z < m_coupler.analogInputs.size(); ++z) {
        const double percentage = qBound(m_setup.positionMinimum, m_zones.percentage[z], m_setup.positionMaximum);
        // Adding 0.5 before floor rounds to nearest: slope 300, offset 1000 and 50.002 % give
        // 16000.6, stored as 16001. A result of 70000 would be held at 65535.
        const double raw = std::floor(m_setup.positionSlope * percentage + m_setup.positionOffset + 0.5);
        m_coupler.analogInputs[general + z] = quint16(qBound(0.0, raw, 65535.0));
        Log(1, QStringLiteral("zone #%1 setposition %2 analog input %3")
                   .arg(z + 1).arg(percentage).arg(m_coupler.analogInputs[general + z]));
    }
}

void SolidsSprayInstance::LinkHeartBeatTriggered(int value)
{
    if (BridgePublication *heartBeat = Tag(QStringLiteral(".Link.HeartBeat")))
        heartBeat->Update(QVariant(value), 0, QStringLiteral("publisher"));
    // XOR flips this bit alone, so 0x22 becomes 0xA2 and then 0x22 again. Only the array changes
    // here; the coupler gets the word with the next poll cycle that writes outputs, and
    // DriveOutputs leaves this bit as it is.
    m_coupler.digitalOutputs[0] ^= kWatchdogBit;
    PublishChanged(".EtherCat.DigitalOutputs", m_coupler.digitalOutputs);
}

// Ends the request through its tag, as a client's write would. RunPermission refuses to let the
// beam run while m_beam.pressureCalibration is set.
void SolidsSprayInstance::CalibrationRunTriggered()
{
    if (BridgePublication *calibration = Tag(QStringLiteral(".Act.PressureCalibration")))
        calibration->UpdateChanged(false, 0, QVariant());
}

} // namespace jvl
