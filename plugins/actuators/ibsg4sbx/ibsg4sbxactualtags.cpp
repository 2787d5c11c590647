// The actual-data and Interbus image tags: per-zone feedback and states, the retracted
// flag, the bus command, status, diagnostics and configuration, and the three images.
#include "ibsg4sbxinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/handlersteps.h>

namespace jvl {

struct IbsG4SbxInstance::ActualTags
{
    using I = IbsG4SbxInstance;

    // Taken as written; the next status barrier publishes them.
    static void updateActStatus(I &t, const TagUpdate &u)
    {
        StoreElements<int>(t.m_c.status, u);
    }
    // Raw valve words go straight to the bus: logged with their writer. 16 bits each (-1 is
    // every valve of the word); a write with an element that is no 16-bit pattern (65536,
    // 0.5) is refused whole, never cut, and the tag shows the words in force again; a text
    // leaves its word as it is and the others are taken.
    static void updateDigitalOutputs(I &t, const TagUpdate &u)
    {
        if (u.index < 0)
            return;
        t.Log(1, QStringLiteral("digital outputs written by '%1': %2 words from [%3]")
                     .arg(u.updater.toString()).arg(u.values.size()).arg(u.index));
        if (!StoreWordsWhole(t, t.m_c.digitalOutputs, u, NonNumbers::LeavePosition))
            return;
        t.m_driver.updateIbsG4DigitalOutputs(t.m_c.digitalOutputs);
    }
    // A command reaches the bus only as one value 0..5; every write is logged with its writer.
    static void updateBusCommand(I &t, const TagUpdate &u)
    {
        if (u.index < 0)
            return;
        t.Log(1, QStringLiteral("update triggered for: %1 by '%2': %3")
                     .arg(u.tag->getName(), u.updater.toString(), u.values.value(0).toString()));
        if (u.values.size() != 1)
            return;
        int command = 0;
        if (!elements::ToInt(u.values.at(0), &command) || command < ibsg4::IbsG4NoCommand
            || command > ibsg4::IbsG4ResetModuleError) {
            t.Log(1, QStringLiteral("*** Interbus-S G4 command %1 refused: not 0..5 ***").arg(u.values.at(0).toString()));
            return;
        }
        if (!t.m_driver.runIbsG4BusCommand(static_cast<ibsg4::IbsG4BusCommandTyp>(command)))
            t.Log(0, QStringLiteral("FAILED to run Interbus-S G4 command: %1").arg(command));
    }
    static JorvVArray initialPositions(const I &t)
    {
        JorvVArray values;
        if (t.m_c.simulationMode) {
            for (double v : t.m_c.positions)
                values << QVariant(v);
        }
        return values;
    }

};

namespace {

using I = IbsG4SbxInstance;
using Spec = TagSpecFor<I>;
using ActualTagSet = IbsG4SbxInstance::ActualTags;

Spec Volatile(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description);
}

const Spec kActual[] = {
    Volatile(".Act.Position", QMetaType::Double, 0.0, "Jorv IbsG4-SBX actuator actual data: position feedback [%]")
        .columns(1, I::Zones)
        .initialValues(&ActualTagSet::initialPositions),
    Volatile(".Act.Status", QMetaType::Int, 0, "Jorv IbsG4-SBX actuator actual data: actuator status")
        .columns(1, I::Zones)
        .handler(&ActualTagSet::updateActStatus),
    Volatile(".Act.StatusBits", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: status bits. Please see the appropriate documentation")
        .columns(1, I::Zones),
    Volatile(".Act.SystemRetracted", QMetaType::Int, 1, "Jorv IbsG4-SBX actuator actual data: system retracted"),
    Volatile(".IbsG4.BusCommand", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 bus command, 0:no command, 1:stop bus, 2:start bus, "
             "3:reset controller, 4:read physical config, 5:reset module error")
        .handler(&ActualTagSet::updateBusCommand, TagSignal::WriteRequest, kHandlerLogs),
    Volatile(".IbsG4.BusStatus", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 bus status, 0:stopped, 1:running, 2:error (N/A)"),
    Volatile(".IbsG4.BusDiagnostics", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 bus diagnostics")
        .columns(4),
    Volatile(".IbsG4.BusConfig.Act", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 bus configuration actual, column 1=Type, 2=Class, "
             "3=InAddr, 4=InWords, 5=OutAddr, 6=OutWords")
        .columns(6)
        .rows(IbsG4SbxCommon::kModuleRows),
    Volatile(".IbsG4.DigitalInputs", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 digital inputs")
        .columns(1, I::DIWords),
    Volatile(".IbsG4.DigitalOutputs", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 digital outputs")
        .columns(1, I::DOWords)
        .handler(&ActualTagSet::updateDigitalOutputs, TagSignal::WriteRequest, kHandlerLogs),
    Volatile(".IbsG4.AnalogOutputs", QMetaType::Int, 0,
             "Jorv IbsG4-SBX actuator actual data: Interbus-S G4 analog outputs")
        .columns(1, I::AOWords),
};

} // namespace

void IbsG4SbxInstance::CreateActualDataTags()
{
    if (m_c.simulationMode) {
        for (int z = 0; z < m_c.nbrZones; ++z)
            m_c.positions[z] = m_c.setpoints[z];
    }
    CreateTags(TagTable(kActual));
}

} // namespace jvl
