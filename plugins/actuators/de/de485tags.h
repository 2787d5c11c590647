#ifndef JVL_DE485_TAGS_H
#define JVL_DE485_TAGS_H

// The set-up tags of a DE instance and the steps of their creation that are the driver's
// own. Creation order: verbose level and system type; the counts; the poll cycle; the
// actuator settings; simulation; the link count and heartbeat; the zone tables (mapping,
// scaling) or the scanner correlation; the link state and settings.

#include "de485instance.h"

#include <jorvlib/tagtable.h>

namespace jvl {
namespace de485 {

struct DE485Tags
{
    using Spec = TagSpecFor<DE485TcpIpInstance>;

    // Units of the tables' extents (DE485TcpIpInstance::TagUnitCount).
    enum Unit { Zones = 1, Banks, Links };

    static TagTable head();
    static TagTable actuatorCounts();
    static TagTable scannerCounts();
    static TagTable pollCycle();
    static TagTable actuatorSettings();
    static TagTable simulation();
    static TagTable actuatorSwitches();
    static TagTable linkCount();
    static TagTable actuatorZones();
    static TagTable scannerCorrelation();
    static TagTable linkState();
    // The zone status that a lost link marks failed (2); the reply handling fills it.
    static TagTable zoneStatus();
    // The run-time tag of the suffix (created when first needed, never stored), or null.
    static const TagSpec *runtimeSpec(const QString &suffix);

    // The mapping entry of a zone of a bank (both from 0) for a system type: "D01:1" for
    // zone 0 of bank 0 of a dilution system, "A10:2" for zone 9 of bank 1 of the others.
    static QString DefaultMapping(int systemType, int bank, int zone);

    static void takeSystemType(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeBanks(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeZones(DE485TcpIpInstance &t, const TagUpdate &u);
    static QVariant pollCycleDefault(const DE485TcpIpInstance &t);
    static void logPollCycle(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeDisplayInVolts(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeDeadband(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeDeltaMax(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeRetriesMax(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeTimeoutsMax(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeSimulation(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeJoinBanks(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeMinimalProtocol(DE485TcpIpInstance &t, const TagUpdate &u);
    static void takeLinkCount(DE485TcpIpInstance &t, const TagUpdate &u);
    static void logHeartBeat(DE485TcpIpInstance &t, const TagUpdate &u);
    static void regenerateMapping(DE485TcpIpInstance &t, const TagUpdate &u);
    static void updateMapping(DE485TcpIpInstance &t, const TagUpdate &u);
    static void updateSlopes(DE485TcpIpInstance &t, const TagUpdate &u);
    static void updateOffsets(DE485TcpIpInstance &t, const TagUpdate &u);
    static JorvVArray correlationSensorDefaults(const DE485TcpIpInstance &t);
    static JorvVArray correlationProfileDefaults(const DE485TcpIpInstance &t);
    // Calibration points in range (sensor 300..30000, profile 10.0..1000.0) are taken, then
    // the correlation is fitted again; a write beyond the third point changes nothing.
    static void updateCorrelationSensor(DE485TcpIpInstance &t, const TagUpdate &u);
    static void updateCorrelationProfile(DE485TcpIpInstance &t, const TagUpdate &u);
    static void logLinkConnected(DE485TcpIpInstance &t, const TagUpdate &u);
    static JorvVArray linkSettingsDefaults(const DE485TcpIpInstance &t);
    static void takeLinkSettings(DE485TcpIpInstance &t, const TagUpdate &u);
};

} // namespace de485
} // namespace jvl

#endif // JVL_DE485_TAGS_H
