#include "e4200tags.h"

namespace jvl {
namespace E4200Tags {

namespace {

using I = E4200Instance;

const TagKind kScalar = TagKind::StoredConfiguration;
const TagKind kArray = TagKind::StoredResizable;
const TagKind kStatus = TagKind::Volatile;

// Every rack the plug-in's first-rack default, then 192.168.1.101, .102, ...
JorvVArray defaultAddresses(const I &instance)
{
    JorvVArray values;
    for (int r = 0; r < instance.NbrRacks(); ++r)
        values.append(r == 0 ? QString::fromLatin1(instance.Kind().firstRackAddress)
                             : QStringLiteral("192.168.1.%1").arg(100 + r));
    return values;
}

// Row r: link status 4, status words 0 and 0.
JorvVArray initialRackStatus(const I &instance)
{
    JorvVArray values;
    for (int r = 0; r < instance.NbrRacks(); ++r)
        values << 4 << 0 << 0;
    return values;
}

const Spec kCommon[] = {
    Spec(".System.Type", kScalar, QMetaType::Int, 0, "")
        .initialFrom([](const I &i) { return QVariant(i.Kind().systemType); }),
    Spec(".System.NbrRacks", kScalar, QMetaType::Int, 1, "number of MOXA ioLogik E4200 racks"),
    Spec(".System.NbrPlanes", kScalar, QMetaType::Int, 0, "")
        .initialFrom([](const I &i) { return QVariant(i.Kind().planesDefault); }),
    Spec(".System.NbrZones", kScalar, QMetaType::Int, 0, "")
        .initialFrom([](const I &i) { return QVariant(i.Kind().zonesDefault); }),
    Spec(".System.PollCycleTime", kScalar, QMetaType::Int, 0, "poll cycle time [ms]")
        .initialFrom([](const I &i) { return QVariant(i.Kind().pollCycleDefault); }),
    Spec(".Link.IpAddresses", kArray, QMetaType::QString, QString(), "IP address(es)")
        .columns(1, I::RackUnit)
        .initialValues(&defaultAddresses),
    Spec(".Link.TcpPort", kScalar, QMetaType::UInt, 502u, "TCP port"),
    Spec(".Link.Timeout", kScalar, QMetaType::UInt, 5000u, "timeout [ms]"),
    Spec(".Link.RackStatus", kStatus, QMetaType::Int, 0, "rack link status")
        .columns(3)
        .rows(1, I::RackUnit)
        .initialValues(&initialRackStatus),
    Spec(".Link.HeartBeat", kStatus, QMetaType::Int, 0,
         "link heartbeat, increments every poll cycle in which every rack replied"),
    Spec(".Info.NbrSlots", kStatus, QMetaType::Int, 0, "number of slots per MOXA ioLogik E4200 rack")
        .columns(1, I::RackUnit),
    Spec(".Info.System", kStatus, QMetaType::QString, QString(), "System information").columns(2, I::RackUnit, 1),
    Spec(".Info.Modules", kStatus, QMetaType::QString, QString(), "Module information")
        .columns(1, I::SlotUnit)
        .rows(1, I::RackUnit),
};

const Spec kZone[] = {
    Spec(".Actuator.Setpoints", kArray, QMetaType::Double, 0.0, "actuator setpoints (scaled values)")
        .columns(1, I::ZoneUnit)
        .limitedToPositions(),
    Spec(".Actuator.SetpointsStatus", kStatus, QMetaType::Int, 4, "actuator setpoints status").columns(1, I::ZoneUnit),
    Spec(".Actuator.Feedbacks", kStatus, QMetaType::Double, 0.0, "actuator feedbacks (scaled values)")
        .columns(1, I::ZoneUnit),
    Spec(".Actuator.ZoneDisable", kArray, QMetaType::Bool, false,
         "actuator zone disable, set to true to disable any actuator movements")
        .columns(1, I::ZoneUnit),
};

} // namespace

const Spec &common(Common which)
{
    return kCommon[which];
}

const Spec &zone(Zone which)
{
    return kZone[which];
}

JorvVArray setpointRamp(const E4200Instance &instance)
{
    JorvVArray values;
    for (int z = 0; z < instance.NbrZones(); ++z)
        values.append(10.0 * (z + 1));
    return values;
}

} // namespace E4200Tags
} // namespace jvl
