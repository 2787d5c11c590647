// The setup-data tags: the installation's scaling and limits, the zone modes, setpoints, the
// device parameters that mirror registers of the slave controllers, and the calibration
// requests. Each writable tag reaches its Update<Tag> slot (tasowheelhandlers.cpp).
#include "tasowheeltags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/conversions.h>

#include <cmath>

namespace jvl {

namespace {

using Spec = TasoWheelTags::Spec;
using Tags = TasoWheelTags;
using I = TasoWheelInstance;
using C = TasoWheelCommon;

// Given as the last argument of each handler() in the table below. The address table shows the
// pattern: its slot UpdateSetupAddressTable calls logUpdate itself, before it stores anything, so
// the log holds the values as they came in.
const int kOwn = kHandlerLogs;
// The signal on which the rows below call their handler, except for the address table, which takes
// EveryUpdate. Its handler publishes to the same tag, so it has to bear being run on its own
// output: an entry that already has a colon is stored as it stands, and a second pass changes
// nothing.
const TagSignal kWrites = TagSignal::WriteRequest;

// The prefixes are macros because adjacent string literals are joined at compile time; a const
// char pointer could not be put in front of a literal like this. Both are undefined again right
// after the table.
#define TW_SETUP "TasoWheel actuator setup data: "
#define TW_CALIBRATION "TasoWheel actuator calibration data: "

// A row binds a tag to a member of the working copy in both directions: initialFrom or
// initialValues reads the member for the start value, and the handler passes a client's write to
// the matching Update slot. A new row needs both ends on the same member. Zone tags have one
// column per zone and unit tags one per unit, while the linearization table has one row of 21
// points per zone. Order matters for .Set.Position: startSetpoints computes from PositionSlope,
// PositionMinimum and PositionMaximum, so keep those rows above it.
const Spec kSetup[] = {
    // Units take the links in turn: 1:1, 2:2, 3:1, ... with two links.
    Spec(".Setup.AddressTable", TagKind::StoredConfiguration, QMetaType::QString, QString(),
         TW_SETUP "address assignment table")
        .rows(1, Tags::Units)
        .initialValues(&Tags::defaultAddresses)
        .handler(&Tags::updateAddressTable, TagSignal::EveryUpdate, kOwn)
        .created(&Tags::sizeAddressTable),
    Spec(".Setup.PositionSlope", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "slope for position scaling [655.35]")
        .initialFrom(&Tags::Value<&C::PositionSlope>)
        .handler(&Tags::Call<&I::UpdateSetupPositionSlope>, kWrites, kOwn),
    Spec(".Setup.PositionOffset", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "offset for position scaling [0.0]")
        .initialFrom(&Tags::Value<&C::PositionOffset>)
        .handler(&Tags::Call<&I::UpdateSetupPositionOffset>, kWrites, kOwn),
    Spec(".Setup.PositionMinimum", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "minimum actuator position [4.0]")
        .initialFrom(&Tags::Value<&C::PositionMinimum>)
        .handler(&Tags::Call<&I::UpdateSetupPositionMinimum>, kWrites, kOwn),
    Spec(".Setup.PositionMaximum", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "maximum actuator position [96.0]")
        .initialFrom(&Tags::Value<&C::PositionMaximum>)
        .handler(&Tags::Call<&I::UpdateSetupPositionMaximum>, kWrites, kOwn),
    Spec(".Setup.PositionNbrMoves", TagKind::StoredConfiguration, QMetaType::Int, 0,
         TW_SETUP "maximal number of actuator positioning moves (default 3)")
        .initialFrom(&Tags::Value<&C::PositionNbrMoves>)
        .handler(&Tags::Call<&I::UpdateSetupPositionNbrMoves>, kWrites, kOwn),
    // The mode the handler settled on is what the tag shows.
    Spec(".Setup.AutoAddressingMode", TagKind::StoredConfiguration, QMetaType::Int, 0,
         TW_SETUP "automatic addressing mode, 0: off (default), 1: only actuators outside number of zones will "
                  "be readdressed, 2: any out-of-sequence actuators will be readdressed (!!!)")
        .initialFrom(&Tags::Value<&C::AutoAddressingMode>)
        .handler(&Tags::Call<&I::UpdateSetupAutoAddressingMode>, kWrites, kOwn)
        .notPrimed()
        .created(&Tags::primeAutoAddressingMode),
    Spec(".Setup.PressureSlope", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "slope for pressure scaling [26207]")
        .initialFrom(&Tags::Value<&C::PressureSlope>)
        .handler(&Tags::Call<&I::UpdateSetupPressureSlope>, kWrites, kOwn),
    Spec(".Setup.PressureOffset", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "offset for pressure scaling [0.6107]")
        .initialFrom(&Tags::Value<&C::PressureOffset>)
        .handler(&Tags::Call<&I::UpdateSetupPressureOffset>, kWrites, kOwn),
    Spec(".Setup.PressureMinimum", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "minimum purge air pressure [0.1]")
        .initialFrom(&Tags::Value<&C::PressureMinimum>)
        .handler(&Tags::Call<&I::UpdateSetupPressureMinimum>, kWrites, kOwn),
    Spec(".Setup.PressureMaximum", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
         TW_SETUP "maximum purge air pressure [1.0]")
        .initialFrom(&Tags::Value<&C::PressureMaximum>)
        .handler(&Tags::Call<&I::UpdateSetupPressureMaximum>, kWrites, kOwn),

    Spec(".Mode.ZoneDisabled", TagKind::StoredResizable, QMetaType::Bool, false,
         "TasoWheel actuator mode data: zone disabled mode")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::ModeZoneDisabled>)
        .handler(&Tags::Call<&I::UpdateModeZoneDisabled>, kWrites, kOwn),

    Spec(".Set.Position", TagKind::StoredResizable, QMetaType::Double, 0.0, TW_SETUP "position setpoint [%]")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::startSetpoints)
        .limitedToPositions()
        .handler(&Tags::Call<&I::UpdateSetPosition>, kWrites, kOwn),
    Spec(".Set.Command", TagKind::Volatile, QMetaType::Int, 0, TW_SETUP "command")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetCommand>)
        .handler(&Tags::Call<&I::UpdateSetCommand>, kWrites, kOwn)
        .primed(),
    Spec(".Set.TemperatureOffset", TagKind::RestoredOnly, QMetaType::Int, 0,
         TW_SETUP "preset temperature offset [A/D steps]")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetTemperatureOffset>)
        .handler(&Tags::Call<&I::UpdateSetTemperatureOffset>, kWrites, kOwn),
    Spec(".Set.MotorOnCurrent", TagKind::RestoredOnly, QMetaType::Double, 0.0,
         TW_SETUP "motor peak current while moving [A]")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetMotorOnCurrent>)
        .handler(&Tags::Call<&I::UpdateSetMotorOnCurrent>, kWrites, kOwn),
    Spec(".Set.MotorOffCurrent", TagKind::Volatile, QMetaType::Double, 0.0,
         TW_SETUP "motor current while not moving [A]")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetMotorOffCurrent>)
        .handler(&Tags::Call<&I::UpdateSetMotorOffCurrent>, kWrites, kOwn)
        .primed(),
    Spec(".Set.MotorSpeed", TagKind::StoredResizable, QMetaType::Double, 0.0, TW_SETUP "motor speed [rps]")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetMotorSpeed>)
        .handler(&Tags::Call<&I::UpdateSetMotorSpeed>, kWrites, kOwn),
    Spec(".Set.MotorStepMode", TagKind::StoredResizable, QMetaType::Int, 0, TW_SETUP "motor step mode")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetMotorStepMode>)
        .handler(&Tags::Call<&I::UpdateSetMotorStepMode>, kWrites, kOwn),
    Spec(".Set.DigitalIOPins", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "controls 4 onboard digital IO pins and 'homerun' functionality.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetDigitalIOPins>)
        .handler(&Tags::Call<&I::UpdateSetDigitalIOPins>, kWrites, kOwn),
    Spec(".Set.ResetSpeedHigh", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "a write of FFhex to this address will cause CPU reset. When used, acts as the MSB of 16-bit "
                  "variable 'Motor speed'")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetResetSpeedHigh>)
        .handler(&Tags::Call<&I::UpdateSetResetSpeedHigh>, kWrites, kOwn),
    Spec(".Set.BusAddress", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "according to serial number from 1 to n where n is number of actuators in project. Spare parts "
                  "are programmed with address 247 for easy identification by controlling system when replaced. "
                  "Addresses 1 to 240 can be used. Address 0 is broadcast address that is acted upon by all "
                  "actuators but any actuator sends no reply.")
        .columns(1, Tags::Units)
        .initialValues(&Tags::Current<&C::SetBusAddress>)
        .handler(&Tags::Call<&I::UpdateSetBusAddress>, kWrites, kOwn),
    Spec(".Set.FirmwareVersion", TagKind::RestoredOnly, QMetaType::Double, 0.0,
         TW_SETUP "firmware version of slave board controller [4.05]")
        .columns(1, Tags::Units)
        .initialValues(&Tags::Current<&C::SetFirmwareVersion>)
        .handler(&Tags::Call<&I::UpdateSetFirmwareVersion>, kWrites, kOwn),
    Spec(".Set.BaudRate", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "RS-485 communication speed. Default 19,200 baud. Allowed values: 19: 19,200 baud; 38: 38,400 "
                  "baud; 57: 57,600 baud; 115: 115,200 baud. Changes will take effect after next reset. If value "
                  "is set to anything else than allowed above, communication speed defaults to 19,200.")
        .columns(1, Tags::Units)
        .initialValues(&Tags::Current<&C::SetBaudRate>)
        .handler(&Tags::Call<&I::UpdateSetBaudRate>, kWrites, kOwn),
    Spec(".Set.LocateMaxMoves", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "maximum number of moves allowed for reaching the target.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetLocateMaxMoves>)
        .handler(&Tags::Call<&I::UpdateSetLocateMaxMoves>, kWrites, kOwn),
    Spec(".Set.ParameterBits", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "parameter bits: 0: linearization on, 1: location on, 2: direction, 3: simple mode, 4: "
                  "auto-location on, 5: ignore error, 6: reverse AD, 7: unused")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetParameterBits>)
        .handler(&Tags::Call<&I::UpdateSetParameterBits>, kWrites, kOwn),
    Spec(".Set.LinearizationData", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "linearization data table; 21 measurement points. If measurement is not linear (like HALL and "
                  "LVTD sensors) this table is used to make it linear.")
        .columns(21)
        .rows(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetLinearizationData>)
        .handler(&Tags::Call<&I::UpdateSetLinearizationData>, kWrites, kOwn),
    Spec(".Set.ADConverterScale", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "A/D converter measurement scale. Default is 65535. Do not change.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetADConverterScale>)
        .handler(&Tags::Call<&I::UpdateSetADConverterScale>, kWrites, kOwn),
    Spec(".Set.ADConverterOffset", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "backup value of A/D converter offset. Value is used to change measurement level. (using "
                  "measurement scale).")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetADConverterOffset>)
        .handler(&Tags::Call<&I::UpdateSetADConverterOffset>, kWrites, kOwn),
    Spec(".Set.GearRatio", TagKind::StoredResizable, QMetaType::Int, 0, TW_SETUP "gear ratio 0.1/mm [1875]")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetGearRatio>)
        .handler(&Tags::Call<&I::UpdateSetGearRatio>, kWrites, kOwn),
    Spec(".Set.LocateStepSize", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "locate steps sizes (value is using measurement scale). Default is 30")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetLocateStepSize>)
        .handler(&Tags::Call<&I::UpdateSetLocateStepSize>, kWrites, kOwn),
    Spec(".Set.PositionDeadBand", TagKind::StoredResizable, QMetaType::Double, 0.0,
         TW_SETUP "actuator positioning dead band")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetPositionDeadBand>)
        .handler(&Tags::Call<&I::UpdateSetPositionDeadBand>, kWrites, kOwn),
    Spec(".Set.LocateSensorDelay", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "waiting time before read measurement value (motor should fully stop and measurement settle "
                  "before next measurement value read). Default is 50ms.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetLocateSensorDelay>)
        .handler(&Tags::Call<&I::UpdateSetLocateSensorDelay>, kWrites, kOwn),
    Spec(".Set.SmallStepArea", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "Setpoint reaching limit; after this limit 'Automatic location' use 'Locate Steps Size' and "
                  "slow move motor speed to reach target.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetSmallStepArea>)
        .handler(&Tags::Call<&I::UpdateSetSmallStepArea>, kWrites, kOwn),
    Spec(".Set.MotorSpeedSlow", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "motor speed slow, after reaching 'Small Step Area' point automatic location can use different "
                  "steps/speed.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetMotorSpeedSlow>)
        .handler(&Tags::Call<&I::UpdateSetMotorSpeedSlow>, kWrites, kOwn),
    Spec(".Set.GearBacklash", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "some actuators have more backlash than others. When actuator moving direction is change then "
                  "this value (given as motor steps) is added to new motor move steps.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetGearBacklash>)
        .handler(&Tags::Call<&I::UpdateSetGearBacklash>, kWrites, kOwn),
    Spec(".Set.ListZeroOffset", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "list zero offset. When list is adjusted straight distance to zero is saved every actuator "
                  "memory card register as backup. Value is saved as microns.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetListZeroOffset>)
        .handler(&Tags::Call<&I::UpdateSetListZeroOffset>, kWrites, kOwn),
    Spec(".Set.LowPulsRatio", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "highest accepted difference as percents +/-n%. If example n = 50%, real move can be 50-150% of "
                  "wanted movement. Default value is 50%.")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetLowPulsRatio>)
        .handler(&Tags::Call<&I::UpdateSetLowPulsRatio>, kWrites, kOwn),
    Spec(".Set.LongMoveLimit", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "minimum move value where efficiency checking is active. Default value is 800")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetLongMoveLimit>)
        .handler(&Tags::Call<&I::UpdateSetLongMoveLimit>, kWrites, kOwn),
    Spec(".Set.DriftingLimit", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "if measurement suddenly lost or start to give wrong value then drifting error (register 14 "
                  "low bit 2) go on. Drifting value is calculated between last measurement value (old feedback, "
                  "register 15) and feedback (latest feedback, register 10) and if difference is too high then "
                  "movement will stop. Error is fatal; it stop all moves and card is freeze mode until it has "
                  "been powerless or card has given reset command (register 4 high byte is given FF), default "
                  "value is 2000 (3% of movement area).")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::SetDriftingLimit>)
        .handler(&Tags::Call<&I::UpdateSetDriftingLimit>, kWrites, kOwn),
    // 23130 (5A5Ahex) is tasowheel::kRegisterLockOpen.
    Spec(".Set.RegisterLock", TagKind::StoredResizable, QMetaType::Int, 0,
         TW_SETUP "register lock. While it is locked only the setpoint registers 5 and 6 and register 127 (this "
                  "register) accept writes. Writing 23130 (5A5Ahex) removes the lock, writing 0 locks it again. "
                  "Default value is 0.")
        .columns(1, Tags::Units)
        .initialValues(&Tags::Current<&C::SetRegisterLock>)
        .handler(&Tags::Call<&I::UpdateSetRegisterLock>, kWrites, kOwn),

    Spec(".Calibration.SelectZones", TagKind::Volatile, QMetaType::Bool, false,
         TW_CALIBRATION "select/deselect individual zones")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::CalibrationSelectZones>)
        .handler(&Tags::Call<&I::UpdateCalibrationSelectZones>, kWrites, kOwn),
    Spec(".Calibration.SelectAll", TagKind::Volatile, QMetaType::Bool, false,
         TW_CALIBRATION "select/deselect all zones")
        .handler(&Tags::Call<&I::UpdateCalibrationSelectAll>, kWrites, kOwn),
    // Restored offsets are taken as they are: the setpoints were stored already shifted.
    Spec(".Calibration.PositionOffset", TagKind::StoredResizable, QMetaType::Double, 0.0,
         TW_CALIBRATION "calibration offset in % of full measurement range, 0% = 0, 100% = 65535")
        .columns(1, Tags::Zones)
        .initialValues(&Tags::Current<&C::CalibrationPositionOffset>)
        .handler(&Tags::Call<&I::UpdateCalibrationPositionOffset>, kWrites, kOwn)
        .notPrimed()
        .created(&Tags::presetCalibrationOffsets),
    Spec(".Calibration.ZeroPosition", TagKind::Volatile, QMetaType::Bool, false,
         TW_CALIBRATION "zero position of all selected zones")
        .handler(&Tags::Call<&I::UpdateCalibrationZeroPosition>, kWrites, kOwn),
};

#undef TW_SETUP
#undef TW_CALIBRATION

} // namespace

// createTags asks for this table after base(), whose created hooks set the zone and sensor counts,
// and after SetNbrZones. The rows need both: they are sized by zones and units, and they read
// their start values from the working copy.
TagTable TasoWheelTags::setup()
{
    return TagTable(kSetup);
}

// Gives each unit its own number before the colon and a link after it, dealing the links out in
// rotation. With three links, unit 4 has i = 3 and gets 3 % 3 + 1 = 1, hence "4:1".
// UpdateSetupAddressTable completes entries without a link by the same formula, so change both
// together. No units give an empty array.
JorvVArray TasoWheelTags::defaultAddresses(const TasoWheelInstance &t)
{
    JorvVArray addresses;
    // The index counts from 0 while units and links count from 1, hence the two additions.
    // m_nbrLinks must be at least 1 here, since the remainder of a division by zero is undefined.
    for (int i = 0; i < t.NbrUnits(); ++i)
        addresses.append(QVariant(QStringLiteral("%1:%2").arg(i + 1).arg(i % t.m_nbrLinks + 1)));
    return addresses;
}

// Gives the working copy one entry per unit. UpdateSetupAddressTable never grows the table and
// stores only below its current size, so until this has run on a new instance the handler has
// nowhere to put an entry. The update itself is not needed for that and is ignored.
void TasoWheelTags::sizeAddressTable(TasoWheelInstance &t, const TagUpdate &)
{
    t.AddressTable.resize(t.NbrUnits());
}

// Unpacks the update into the argument list of the slot. The index is the first table entry
// concerned, the count is how many entries follow, and the values are counted from that index, not
// from the start of the table.
void TasoWheelTags::updateAddressTable(TasoWheelInstance &t, const TagUpdate &u)
{
    t.UpdateSetupAddressTable(u.pluginId, u.entryId, u.values, u.index, u.count, u.updater);
}

// The row is marked notPrimed, so the start value is handed to the handler from here instead.
// Settle is given the handler together with the member it sets, because the mode in force
// afterwards is read from AutoAddressingMode and not from the value that was stored.
void TasoWheelTags::primeAutoAddressingMode(TasoWheelInstance &t, const TagUpdate &u)
{
    Settle<&I::UpdateSetupAutoAddressingMode, &C::AutoAddressingMode>(t, u);
}

// Simulated zones start scattered around mid-range, on the device's count resolution.
JorvVArray TasoWheelTags::startSetpoints(const TasoWheelInstance &t)
{
    // Without simulation the setpoints of the working copy are returned unchanged. With it they
    // are only the array to fill: its length decides how many zones get a start position, and the
    // values themselves are overwritten.
    JorvVArray v = Current<&C::SetPosition>(t);
    // The slope is a divisor below. With a slope of zero the rounding would give 0 / 0, which is
    // not a number, so the setpoints then stay as they are. A negative slope passes, since only
    // the size is tested.
    if (t.m_simulation && std::fabs(t.PositionSlope) > 1e-6) {
        // The scatter is tied to the configured travel, so it follows the installation's limits.
        // With limits of 4 and 96 the range is 92, the middle is 50, and a draw of 1 moves the
        // setpoint by 9.2.
        const double range = t.PositionMaximum - t.PositionMinimum;
        const double middle = t.PositionMinimum + range / 2;
        // Multiplying by the slope turns the position into counts; rounding there and dividing
        // back leaves a position that stands for a whole count. With limits 4 and 96, a slope of
        // 655.35 and a draw of 1, the position is 59.2, or 38796.72 counts; this rounds to 38797
        // and comes back as about 59.2004. The position offset plays no part here. createTags
        // later copies these setpoints into the actual positions of a simulated instance.
        for (QVariant &setpoint : v)
            setpoint = std::round((middle + 0.1 * range * t.m_random.normal()) * t.PositionSlope) / t.PositionSlope;
    }
    return v;
}

// Writes the offsets straight into the working copy and does not go through
// UpdateCalibrationPositionOffset. That is why the row is notPrimed and has this hook: the handler
// serves offsets a client changes while the instance runs, whereas these belong to setpoints that
// already include them.
void TasoWheelTags::presetCalibrationOffsets(TasoWheelInstance &t, const TagUpdate &u)
{
    // The level is tested before the text is built, so a quiet instance does not pay for
    // formatting the whole array. Both texts go into one arg() call, which fills the markers in a
    // single pass; a percent sign and digit inside the tag name or the values is then not taken
    // for a marker.
    if (t.m_verboseLevel >= 1) {
        t.log(1, QStringLiteral("presetting calibration offsets: '%1' %2")
                     .arg(u.tag->getName(),
                          QString::fromLocal8Bit(Conversions::JorvVArray2Local8(u.values, 0, t.m_verboseLevel, 1, 3))));
    }
    // Both lengths limit the loop, because the stored array may come from a different number of
    // zones. With 8 zones and 6 stored values, zones 7 and 8 keep the offset they had; with 10
    // stored values the last two are dropped.
    for (int i = 0; i < t.CalibrationPositionOffset.size() && i < u.values.size(); ++i) {
        double offset = 0.0;
        // The conversion goes into a local first, so a value that cannot be read as a number
        // leaves the zone's present offset alone instead of setting it to zero.
        if (elements::ToDouble(u.values.at(i), &offset))
            t.CalibrationPositionOffset[i] = offset;
    }
}

// Takes new entries for the table from position index on, completes those that name no link, and
// publishes the result. The ids and the updater are not used. Entries outside the given span keep
// their text, so a client can change one unit without sending the whole table.
void TasoWheelInstance::UpdateSetupAddressTable(PLUGINID, JORVID, JorvVArray varray, int index, int count,
                                                QVariant)
{
    // A negative index would address the table in front of its first entry. A count of zero or
    // less names no entries, so such an update is neither logged nor published.
    if (index < 0 || count <= 0)
        return;
    BridgePublication *table = tag(".Setup.AddressTable");
    // Logged before the loop, so the log shows what the client sent and not the completed entries.
    logUpdate(table, varray, index);
    // Three limits hold at once: the size of the table, the announced count, and the values really
    // supplied. For a table of 4 and an update at index 2 with 5 values, only entries 2 and 3 are
    // stored and the rest is ignored.
    for (int i = index; i < AddressTable.size() && i < index + count && i - index < varray.size(); ++i) {
        const QString text = varray.at(i - index).toString().trimmed();
        // The link comes from the position in the table, not from the number in the text. With two
        // links, "7" written at index 2 becomes "7:1", since 2 % 2 + 1 = 1, and at index 3 it
        // becomes "7:2". Text that already has a colon keeps the link the client chose, which is
        // how a unit is moved away from the rotation.
        AddressTable[i] = text.contains(QLatin1Char(':'))
                              ? text
                              : text + QLatin1Char(':') + QString::number(i % m_nbrLinks + 1);
    }
    // The whole table goes out, not just the entries written, so the tag shows the completed form
    // of each entry and clients see the link that was filled in for them.
    table->UpdateChanged(AddressTable, 0, 0, QVariant(QString()), 2);
}

} // namespace jvl
