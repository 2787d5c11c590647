// The actual-data tags: what the units report, published at the end of every poll cycle.
#include "tasowheeltags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>

namespace jvl {

namespace {

using Spec = TasoWheelTags::Spec;
using Tags = TasoWheelTags;
using I = TasoWheelInstance;
using C = TasoWheelCommon;

// Common start of the descriptions, joined to the literal after it at compile time, so it has to
// stay a string literal and keep its trailing space. It is undefined again right after the table.
#define TW_ACT "TasoWheel actuator actual data: "

// Every actual tag is volatile: it starts from its initial value at every start.
Spec Actual(const char *suffix, QMetaType::Type type, QVariant initial, const char *description, int unit)
{
    // The initial value is taken by value and moved on, so a row can pass a plain int, double or
    // QString.
    Spec spec(suffix, TagKind::Volatile, type, std::move(initial), description);
    // One column per item of the given kind, so the tag's length follows the configured counts
    // instead of being fixed here.
    spec.columns(1, unit);
    return spec;
}

// Each row pairs a tag suffix with its type, start value and size. Sizes and start values have to
// agree with the arrays set up in TasoWheelCommon::SetNbrZones: with 4 zones and 2 sensors, a
// Tags::Zones row matches 4 elements, a Tags::Units row 6, and .Act.CalibrationData 11 * 4 = 44.
// The same goes for defaults such as 5.0, 24.0, 35.0 and 65535, which stand in both places. Only
// .Act.Status has a write handler.
const Spec kActual[] = {
    Spec(".Act.NbrUnits", TagKind::Volatile, QMetaType::Int, 0,
         "TasoWheel actuator actual data: link's number of actual units [0]"),
    Actual(".Act.AvailableSlaves", QMetaType::QString, QString(),
           "TasoWheel actuator actual data: available Modbus slave controller(s) []", Tags::Links),
    Actual(".Act.Pressure", QMetaType::Double, 0.0, TW_ACT "purge air pressure feedback [bar]", Tags::SensorsAtLeastOne),
    // Simulated actuators start where their setpoints are (TasoWheelInstance::createTags).
    Actual(".Act.Position", QMetaType::Double, 0.0, TW_ACT "position feedback [%]", Tags::Zones)
        .initialValues(&Tags::Current<&C::ActPosition>),
    Actual(".Act.Status", QMetaType::Int, 0, TW_ACT "actuator status", Tags::Zones)
        .handler(&Tags::Call<&I::UpdateActStatus>, TagSignal::WriteRequest, kHandlerLogs),
    Actual(".Act.StatusBits", QMetaType::Int, 0, TW_ACT "status bits. Please see the appropriate documentation",
           Tags::Zones),
    Actual(".Act.NbrMoves", QMetaType::Int, 0, TW_ACT "actual number of actuator positioning moves", Tags::Zones),
    Actual(".Act.VoltageInt", QMetaType::Double, 5.0, TW_ACT "slave board internal voltage (5VDC)", Tags::Units),
    Actual(".Act.VoltageExt", QMetaType::Double, 24.0, TW_ACT "slave board external voltage (24VDC)", Tags::Units),
    Actual(".Act.Temperature", QMetaType::Double, 35.0, TW_ACT "slave board temperature (Deg. C)", Tags::Units),
    Actual(".Act.FeedbackMeas", QMetaType::Double, 0.0,
           TW_ACT "16-bit feedback voltage measurement result. 0 = 0V, 65535 = 4.095V", Tags::Units),
    Actual(".Act.ExternalMeas", QMetaType::Double, 0.0,
           TW_ACT "10-bit measurement of external analogue input. Full range 4.095V", Tags::Units),
    Actual(".Act.StepDifference", QMetaType::Int, 0,
           TW_ACT "step efficiency difference (%), result of low pulse efficiency ratio calculation", Tags::Zones),
    Actual(".Act.HomeRunLeft", QMetaType::Int, 0, TW_ACT "contents of 'motor move' are copied here after every step",
           Tags::Zones),
    Actual(".Act.LastMeasurement", QMetaType::Double, 0.0,
           TW_ACT "last measurement value is used with drifting calculation", Tags::Zones),
    Actual(".Act.OverrunErrors", QMetaType::Int, 0,
           TW_ACT "overrun error counter, counts overrun of input data from bus", Tags::Units),
    Actual(".Act.TimeoutErrors", QMetaType::Int, 0,
           TW_ACT "inter-character timeout error counter, active while receiving messages", Tags::Units),
    Actual(".Act.MessageCounter", QMetaType::Int, 0, TW_ACT "counter of received valid messages", Tags::Units),
    Actual(".Act.ModbusCRCErrors", QMetaType::Int, 0,
           TW_ACT "Modbus CRC error counter, active while receiving messages", Tags::Units),
    Actual(".Act.LocateMoves", QMetaType::Int, 0, TW_ACT "number of moves which are needed to reach target.",
           Tags::Zones),
    Actual(".Act.StatusFlags", QMetaType::Int, 0,
           TW_ACT "0: location ready, 1: location in area, 2: location error, 3:auto-location active, 4:"
                  "linearization error, 5: ADC initial flag, 6: out of range, 7: in small step area, 8: "
                  "measurement error, 9: drifting error",
           Tags::Zones),
    Spec(".Act.CalibrationData", TagKind::Volatile, QMetaType::Int, 65535,
         TW_ACT "11 16-bit values of 'Feedback' in exact actuator positions 0%, 10%, 20%...90% and 100%. Can be "
                "used by master for linearization purposes etc. All read 0xFFFF if data not available.")
        .columns(11)
        .rows(1, Tags::Zones),
    Actual(".Act.BoardIDString", QMetaType::QString, QString(),
           TW_ACT "board ID string of 40 ASCII characters for actuator and/or electronics identification. May also "
                  "contain binary information.",
           Tags::Units),
};

#undef TW_ACT

} // namespace

TagTable TasoWheelTags::actual()
{
    return TagTable(kActual);
}

// Takes a write to .Act.Status into ActStatus, where index is the zone of the first written
// element. Only the member array changes; nothing is published from here. With 4 zones, a write of
// 3 values at index 2 sets zones 2 and 3 from elements 0 and 1, and the third value is dropped.
void TasoWheelInstance::UpdateActStatus(JorvVArray varray, int index, QVariant)
{
    // The loop below checks only the upper bound, so a negative index has to be stopped here
    // before it reaches ActStatus[i]. An empty array needs no check, since the loop then runs zero
    // times.
    if (index < 0)
        return;
    // Logged before the conversion, so the log also shows values that the loop skips or cuts off.
    logUpdate(tag(".Act.Status"), varray, index);
    for (int i = index; i < ActStatus.size() && i < index + varray.size(); ++i) {
        int status = 0;
        // An element that does not convert to int leaves its zone's old status in place, and the
        // remaining elements are still handled.
        if (elements::ToInt(varray.at(i - index), &status))
            ActStatus[i] = status;
    }
}

} // namespace jvl
