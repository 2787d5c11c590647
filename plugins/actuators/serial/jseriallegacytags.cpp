#include "jseriallegacytags.h"

#include "jseriallegacylink.h"
#include "jserialtags.h"

namespace jvl {

namespace {

using Spec = JSerialLegacyTags::Spec;
using L = JSerialLegacyTags;

const Spec kLegacyOnly[] = {
    Spec(".Act.NbrSlaves", TagKind::Volatile, QMetaType::Int, 0,
         "WYLAND actual data: number of slaves of the Wyland actuator system"),
    Spec(".Act.MasterSwitches", TagKind::Volatile, QMetaType::Int, 0,
         "WYLAND actual data: DIP switches of the Wyland actuator system's master"),
    Spec(".Act.SlaveSwitches", TagKind::Volatile, QMetaType::Int, 0,
         "WYLAND actual data: DIP switches of the Wyland actuator system's slaves")
        .columns(1, JSerialTags::Zones)
        .initialValues(&L::slaveSwitches),
    Spec(".Act.BusTimeouts", TagKind::Volatile, QMetaType::Int, 0,
         "WYLAND actual data: bus timeouts of the Wyland actuator system's slaves")
        .columns(1, JSerialTags::Zones)
        .initialValues(&L::busTimeouts),
};

// Set-points, commands and positions as the protocol needs them; each is created only when
// the instance does not hold it yet.
const Spec kShared[] = {
    Spec(".Set.Position", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         "Jorv Serial actuator setup data: position setpoint [%]")
        .columns(1, JSerialTags::Zones)
        .initialValues(&L::setpoints)
        .notPrimed()
        .created(&L::takeSetpoints)
        .handler(&L::updateSetpoints),
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, 0, "Jorv Serial actuator setup data: command")
        .columns(1, JSerialTags::Zones)
        .handler(&L::updateCommands),
    Spec(".Act.Position", TagKind::Volatile, QMetaType::Double, 0.0,
         "Jorv Serial actuator actual data: actuator position [%]")
        .columns(1, JSerialTags::Zones)
        .initialValues(&L::positions),
};

template <typename Array>
JorvVArray Values(const Array &array)
{
    JorvVArray values;
    for (const auto &v : array)
        values.append(QVariant(v));
    return values;
}

// The written window, clipped at the zone count; values that do not convert are skipped.
template <typename T, typename Array>
void TakeWindow(const TagUpdate &u, Array &array)
{
    for (int i = 0; i < u.values.size(); ++i) {
        const int zone = u.index + i;
        if (zone < 0 || zone >= array.size())
            continue;
        const QVariant &v = u.values.at(i);
        if (v.canConvert<T>())
            array[zone] = v.value<T>();
    }
}

} // namespace

void JSerialLegacyTags::Start(JSerialInstance &t)
{
    t.m_legacy = std::make_unique<JSerialLegacyLink>(t);
    t.m_legacy->Protocol().ResizeZoneArrays();
    // Wyland scaling: 0 % is code 0x8FA0, 100 % is 0x8000.
    if (!t.Tag(QStringLiteral(".Setup.PositionSlope"))) {
        t.setupPositionSlope = -40.0;
        t.setupPositionOffset = -100.0;
    }
    t.CreateTags(legacyOnly());
    for (const Spec &spec : kShared) {
        if (!t.Tag(QLatin1String(spec.suffix)))
            t.CreateTag(spec);
    }
}

TagTable JSerialLegacyTags::legacyOnly()
{
    return TagTable(kLegacyOnly);
}

JorvVArray JSerialLegacyTags::slaveSwitches(const JSerialInstance &t)
{
    return Values(t.m_legacy->Protocol().actSlaveSwitches);
}

JorvVArray JSerialLegacyTags::busTimeouts(const JSerialInstance &t)
{
    return Values(t.m_legacy->Protocol().actBusTimeouts);
}

JorvVArray JSerialLegacyTags::setpoints(const JSerialInstance &t)
{
    return Values(t.positionSetpoints);
}

JorvVArray JSerialLegacyTags::positions(const JSerialInstance &t)
{
    return Values(t.positions);
}

void JSerialLegacyTags::takeSetpoints(JSerialInstance &t, const TagUpdate &u)
{
    TakeWindow<double>(u, t.positionSetpoints);
}

void JSerialLegacyTags::updateSetpoints(JSerialInstance &t, const TagUpdate &u)
{
    TakeWindow<double>(u, t.positionSetpoints);
    t.PostEvent(JSerialEvent::SetpointsReceived);
}

void JSerialLegacyTags::updateCommands(JSerialInstance &t, const TagUpdate &u)
{
    TakeWindow<int>(u, t.commands);
    t.PostEvent(JSerialEvent::CommandsReceived);
}

} // namespace jvl
