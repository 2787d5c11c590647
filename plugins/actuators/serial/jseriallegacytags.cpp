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

template <typename Array>
JorvVArray Values(const Array &array)
{
    JorvVArray values;
    for (const auto &v : array)
        values.append(QVariant(v));
    return values;
}

} // namespace

void JSerialLegacyTags::Start(JSerialInstance &t)
{
    t.m_legacy = std::make_unique<JSerialLegacyLink>(t);
    t.m_legacy->Protocol().ResizeZoneArrays();
    // The scaling, set-point, command and position tags are the instance's own.
    t.CreateTags(legacyOnly());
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

} // namespace jvl
