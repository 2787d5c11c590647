#ifndef JVL_JSERIALDATATAGS_H
#define JVL_JSERIALDATATAGS_H

// The setup, set-point, mode and calibration tags (jserialsetuptags.cpp) and the actual-data
// tags (jserialactualtags.cpp) of a serial actuator instance. Which of them an instance has
// follows its system type and, for the LVDT tags, the absolute-measurement setting as they
// stand when the instance starts; a later change takes effect at the next start.

#include "jserialinstance.h"
#include "jserialtags.h"

#include <jorvlib/tagtable.h>

namespace jvl {

struct JSerialDataTags
{
    using Spec = TagSpecFor<JSerialInstance>;
    using Slot = void (JSerialInstance::*)(JorvVArray, int, QVariant);
    using Condition = bool (*)(const JSerialInstance &);

    // A tag created only when its condition holds at the point of creation (null: always).
    struct Row
    {
        Condition when;
        Spec spec;
    };

    // The systems a row is created for.
    static bool NotRack(const JSerialInstance &t) { return !t.IsRackSystem(); }
    static bool Rack(const JSerialInstance &t) { return t.IsRackSystem(); }
    static bool Block(const JSerialInstance &t) { return !t.IsLegacySystem(); }
    static bool ThermIr(const JSerialInstance &t) { return t.IsThermIrRack(); }
    // Racks with an operation mode and current sense cycles: 10, 11 and 12.
    static bool RackMaster(const JSerialInstance &t) { return t.actuatorSystem >= 10 && t.actuatorSystem <= 12; }
    // Neither rack nor legacy line system: the calibrated single actuators.
    static bool Single(const JSerialInstance &t) { return !t.IsRackSystem() && !t.IsLegacySystem(); }
    static bool SingleAbsolute(const JSerialInstance &t) { return Single(t) && t.setupAbsoluteMeasurement; }
    static bool RotationSystem(const JSerialInstance &t) { return t.actuatorSystem == 5; }
    static bool Absolute(const JSerialInstance &t) { return t.setupAbsoluteMeasurement; }
    // Systems with a speed: neither ModuleTherm IR rack nor legacy line system.
    static bool SpeedSystem(const JSerialInstance &t) { return !t.IsThermIrRack() && !t.IsLegacySystem(); }
    // Systems that report an initialisation status, and a speed.
    static bool InitSystem(const JSerialInstance &t) { return SpeedSystem(t); }

    // Creates the setup, set-point, mode and calibration tags in their order.
    static void createSetup(JSerialInstance &t);
    // Creates the actual-data tags in their order.
    static void createActual(JSerialInstance &t);

    template <int N>
    static void create(JSerialInstance &t, const Row (&rows)[N])
    {
        for (const Row &row : rows) {
            if (!row.when || row.when(t))
                t.CreateTag(row.spec);
        }
    }

    template <Slot slot>
    static void Call(JSerialInstance &t, const TagUpdate &u)
    {
        (t.*slot)(u.values, u.index, u.updater);
    }
    // Initial values element by element from an array of the instance.
    template <auto array>
    static JorvVArray Current(const JSerialInstance &t)
    {
        JorvVArray values;
        values.reserve((t.*array).size());
        for (const auto &element : t.*array)
            values.append(QVariant(element));
        return values;
    }
    // The initial value from a setting of the instance.
    template <auto setting>
    static QVariant Value(const JSerialInstance &t)
    {
        return QVariant(t.*setting);
    }
    static JorvVArray zoneNumbers(const JSerialInstance &t);
    static void sizeAddressTables(JSerialInstance &t, const TagUpdate &u);
    static JorvVArray startSetpoints(const JSerialInstance &t);
    static void settleSetpoints(JSerialInstance &t, const TagUpdate &u);
    static QVariant powerCycles(const JSerialInstance &t);
    static void settleSupplyFrequency(JSerialInstance &t, const TagUpdate &u);
    static JorvVArray triggerDelays(const JSerialInstance &t);
    static JorvVArray startPositions(const JSerialInstance &t);
};

} // namespace jvl

#endif // JVL_JSERIALDATATAGS_H
