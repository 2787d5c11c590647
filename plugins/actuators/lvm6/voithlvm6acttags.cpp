// The actual-data tags: what the boxes answer, one element per zone (a few per box or
// scalar), volatile, created by system type.
#include "voithlvm6tags.h"

#include <jorvlib/bridgepublication.h>

namespace jvl {
namespace voithlvm6 {

namespace {

using Spec = VoithLVM6Tags::Spec;
using Tags = VoithLVM6Tags;
using I = VoithLVM6Instance;

#define ACT(text) "Voith LVM-6 actuator actual data: " text
#define BOX(text) "Voith LVM-6 actuator box actual data: " text

bool Rack(int system) { return system >= 10 && system <= 14; }
bool Heater(int system) { return system == 11 || system == 12; }

enum class When { Always, NotRack, NotHeater, Heater, Rack, RackFlex, Lvdt, Rotation };

bool Applies(When when, int system, bool absolute)
{
    switch (when) {
    case When::Always: return true;
    case When::NotRack: return !Rack(system);
    case When::NotHeater: return !Heater(system);
    case When::Heater: return Heater(system);
    case When::Rack: return Rack(system);
    case When::RackFlex: return system >= 10 && system <= 12;
    case When::Lvdt: return !Rack(system) && absolute;
    case When::Rotation: return system == 5;
    }
    return false;
}

struct Row
{
    When when;
    Spec spec;
};

Spec Zones(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description).columns(1, Tags::Zones);
}

Spec Boxes(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description).columns(1, Tags::Boxes);
}

Spec One(const char *suffix, QMetaType::Type type, QVariant initial, const char *description)
{
    return Spec(suffix, TagKind::Volatile, type, std::move(initial), description);
}

const QString kNoVersion = QStringLiteral("?.??");

// In creation order; the rack-system rows stand where they are created.
const Row kActual[] = {
    {When::Always, One(".Act.NbrZones", QMetaType::Int, 0, ACT("auto-determined number of actuator zones"))},
    {When::Always, Zones(".Act.Position", QMetaType::Double, 0.0, ACT("position feedback [%]"))
                       .initialValues(&Tags::startFeedback)},
    {When::Always, Zones(".Act.Status", QMetaType::Int, 9, ACT("actuator status"))
                       .handler(&Tags::Call<&I::UpdateActStatus>, TagSignal::WriteRequest, kHandlerLogs)},
    {When::NotRack, Zones(".Act.NbrRetries", QMetaType::Int, 0, ACT("actuator number of positioning retries"))},
    {When::Always, Zones(".Act.Temperature", QMetaType::Double, 0.0, ACT("temperature [deg C]"))},
    {When::Always, Zones(".Act.RawPosition", QMetaType::Double, 0.0, ACT("raw feedback position [%]"))},
    {When::NotHeater, Zones(".Act.InitStatus", QMetaType::Int, 0, ACT("initialization status"))},
    {When::Always, Zones(".Act.StatusBits", QMetaType::UInt, 0u,
                         ACT("status bits. Please see the appropriate documentation"))},
    {When::Heater, Zones(".Act.NbrPowerCycles", QMetaType::Int, 0, BOX("number of power cycles []"))},
    {When::NotHeater, Zones(".Act.Speed", QMetaType::Int, 0, ACT("positioning speed [Hz]"))},
    {When::NotRack, Zones(".Act.LaggingMax", QMetaType::Double, 0.0, ACT("lagging limit during positioning [%]"))},
    {When::NotRack, Zones(".Act.EncoderUsed", QMetaType::Bool, true, ACT("encoder used for position feedbacks"))},
    {When::NotRack, Zones(".Act.CurrentPhase1", QMetaType::Double, 0.0, ACT("motor current phase #1 [A]"))},
    {When::NotRack, Zones(".Act.CurrentPhase2", QMetaType::Double, 0.0, ACT("motor current phase #2 [A]"))},
    {When::Always, Zones(".Act.Voltage", QMetaType::Double, 0.0, ACT("supply voltage [V]"))},
    {When::NotRack, Zones(".Act.TemperatureLimit", QMetaType::Double, 0.0, ACT("temperature limit [deg C]"))},
    {When::Always, Zones(".Act.VersionROM", QMetaType::QString, kNoVersion, ACT("firmware version in ROM"))},
    {When::NotRack, Zones(".Act.VersionRAM", QMetaType::QString, kNoVersion, ACT("firmware version in RAM"))},
    {When::Always, Zones(".Act.SerialNumber", QMetaType::QString, QString(), ACT("serial number"))},
    {When::RackFlex, One(".Act.OperationMode", QMetaType::Int, 0,
                         BOX("operation mode, 1 = manual (default), 2 = flexible"))},
    {When::RackFlex, One(".Act.CurrentSenseCycles", QMetaType::Int, 0, BOX("current sense cycles"))},
    {When::Heater, One(".Act.HeatingUpTime", QMetaType::Int, 0, BOX("heating-up time of IR heaters [s]"))},
    {When::Heater, Zones(".Act.TriggerDelay", QMetaType::Int, 0,
                         BOX("trigger delay, 0 = 0 deg., 1 = 60 deg., 2 = 120 deg."))},
    {When::Heater, Zones(".Act.WaveRatio", QMetaType::Double, 0.0, BOX("wave ratio"))},
    {When::Heater, Zones(".Act.SupplyFrequency", QMetaType::Int, 0, BOX("supply frequency"))},
    {When::Rack, One(".Act.BreakerTripped", QMetaType::Int, 1, BOX("breaker tripped"))},
    {When::Rack, One(".Act.SystemRetracted", QMetaType::Int, 1, BOX("system retracted"))},
    {When::Rack, Boxes(".Act.MasterStatus", QMetaType::Int, 0, BOX("master status"))},
    {When::Rack, Boxes(".Act.MasterVersion", QMetaType::QString, kNoVersion, BOX("master version"))},
    {When::Rack, Boxes(".Act.MasterSerialNbr", QMetaType::Int, 0, BOX("master serial number"))},
    {When::Rack, Boxes(".Act.MasterBoxType", QMetaType::QString, QStringLiteral("??"), BOX("master box type"))},
    {When::NotRack, Zones(".Act.ActuatorNumber", QMetaType::Int, 0, ACT("actuator number"))},
    {When::NotRack, Zones(".Act.ProductionCode", QMetaType::QString, QStringLiteral("????????"),
                          ACT("production time code"))},
    {When::NotRack, Zones(".Act.PositionOffsLow", QMetaType::Double, 0.0, ACT("position offset low end [%]"))},
    {When::NotRack, Zones(".Act.PositionOffsHigh", QMetaType::Double, 0.0, ACT("position offset high end [%]"))},
    {When::NotRack, Zones(".Act.PositionOffsBlock", QMetaType::Double, 0.0,
                          ACT("position offset at mechanical block [%]"))},
    {When::NotRack, Zones(".Act.ADConverterSlope", QMetaType::Double, 0.0, ACT("A/D converter slope"))},
    {When::NotRack, Zones(".Act.ADConverterOffset", QMetaType::Double, 0.0, ACT("A/D converter offset"))},
    {When::Lvdt, Zones(".Act.LvdtPosition", QMetaType::Double, 0.0, ACT("LVDT feedback position [%]"))},
    {When::Lvdt, Zones(".Act.LvdtRawPosition", QMetaType::Double, 0.0, ACT("LVDT raw feedback position []"))},
    {When::Lvdt, Zones(".Act.LvdtSlope", QMetaType::Double, 0.0, ACT("LVDT slope"))},
    {When::Lvdt, Zones(".Act.LvdtOffset", QMetaType::Double, 0.0, ACT("LVDT offset"))},
    {When::Lvdt, Zones(".Act.LvdtSetup", QMetaType::Double, 0.0, ACT("LVDT setup"))},
    {When::Rotation, Zones(".Act.RotationRange", QMetaType::Int, 0, ACT("rotation range [deg]"))},
};

#undef ACT
#undef BOX

} // namespace

void VoithLVM6Tags::createActual(VoithLVM6Instance &t)
{
    for (const Row &row : kActual) {
        if (Applies(row.when, t.actuatorSystem, t.m_settings.absoluteMeasurement))
            t.CreateTag(row.spec);
    }
}

JorvVArray VoithLVM6Tags::startFeedback(const VoithLVM6Instance &t)
{
    // Simulated feedback starts at the setpoints.
    JorvVArray values;
    for (int i = 0; i < t.nbrZones; ++i) {
        const double v = t.simulation ? t.setpoints.value(i) : 0.0;
        values.append(v);
    }
    return values;
}

} // namespace voithlvm6
} // namespace jvl
