// The setup-data tags: the installation's scaling and limits, the zone modes, setpoints, the
// device parameters that mirror registers of the slave controllers, and the calibration
// requests.
#include "tasowheelinstance.h"

#include "tasowheelregisters.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/conversions.h>

#include <cmath>

namespace jvl {

namespace {

template <typename Array>
JorvVArray ValuesOf(const Array &array)
{
    JorvVArray values;
    values.reserve(array.size());
    for (const auto &element : array)
        values.append(QVariant(element));
    return values;
}

} // namespace

void TasoWheelInstance::createSetupTags()
{
    const int units = NbrUnits();
    const QString setup = QStringLiteral("TasoWheel actuator setup data: ");
    const QString calibration = QStringLiteral("TasoWheel actuator calibration data: ");
    using Handler = void (TasoWheelInstance::*)(JorvVArray, int, QVariant);
    // Creates the tag from its working-copy values and runs its handler once on what the
    // database restored.
    const auto tag = [this](BridgePublication *&created, const char *suffix, JorvVArray values, const QString &text,
                            TagClass tagClass, Handler handler, bool firstCall = true, int rows = 1) {
        created = createTag(suffix, values, text, tagClass, rows);
        connectHandler(created, values, handler, firstCall);
    };

    // Units take the links in turn: 1:1, 2:2, 3:1, ... with two links.
    JorvVArray v;
    for (int i = 0; i < units; ++i)
        v.append(QVariant(QStringLiteral("%1:%2").arg(i + 1).arg(i % m_nbrLinks + 1)));
    m_tagSetupAddressTable = createTag(".Setup.AddressTable", v, setup + QStringLiteral("address assignment table"),
                                       Configuration, units);
    AddressTable.resize(units);
    connect(m_tagSetupAddressTable, &Publication::NotifyUpdatePluginsSignal, this,
            [this](PLUGINID pluginId, JORVID entryId, const JorvVArray &values, int index, int count,
                   const QVariant &userData) {
                UpdateSetupAddressTable(pluginId, entryId, values, index, count, userData);
            });
    UpdateSetupAddressTable(0, 0, v, 0, v.size(), QVariant(QString(QLatin1String(""))));

    tag(m_tagSetupPositionSlope, ".Setup.PositionSlope", ValuesOf(JorvDoubleArray{PositionSlope}),
                                  setup + QStringLiteral("slope for position scaling [655.35]"), Configuration,
                                  &TasoWheelInstance::UpdateSetupPositionSlope);
    tag(m_tagSetupPositionOffset, ".Setup.PositionOffset", ValuesOf(JorvDoubleArray{PositionOffset}),
                                   setup + QStringLiteral("offset for position scaling [0.0]"), Configuration,
                                   &TasoWheelInstance::UpdateSetupPositionOffset);
    tag(m_tagSetupPositionMinimum, ".Setup.PositionMinimum", ValuesOf(JorvDoubleArray{PositionMinimum}),
                                    setup + QStringLiteral("minimum actuator position [4.0]"), Configuration,
                                    &TasoWheelInstance::UpdateSetupPositionMinimum);
    tag(m_tagSetupPositionMaximum, ".Setup.PositionMaximum", ValuesOf(JorvDoubleArray{PositionMaximum}),
                                    setup + QStringLiteral("maximum actuator position [96.0]"), Configuration,
                                    &TasoWheelInstance::UpdateSetupPositionMaximum);
    tag(m_tagSetupPositionNbrMoves, ".Setup.PositionNbrMoves", ValuesOf(JorvIntArray{PositionNbrMoves}),
                                     setup + QStringLiteral("maximal number of actuator positioning moves (default 3)"),
                                     Configuration, &TasoWheelInstance::UpdateSetupPositionNbrMoves);

    // The mode the handler settled on is what the tag shows.
    v = ValuesOf(JorvIntArray{AutoAddressingMode});
    m_tagSetupAutoAddressingMode = createTag(
        ".Setup.AutoAddressingMode", v,
        setup + QStringLiteral("automatic addressing mode, 0: off (default), 1: only actuators outside number of "
                               "zones will be readdressed, 2: any out-of-sequence actuators will be readdressed (!!!)"),
        Configuration);
    connectHandler(m_tagSetupAutoAddressingMode, v, &TasoWheelInstance::UpdateSetupAutoAddressingMode, true);
    if (!v.isEmpty())
        v[0] = QVariant(AutoAddressingMode);
    m_tagSetupAutoAddressingMode->UpdateChanged(v, 0, 0, QVariant(QString()), 2);

    tag(m_tagSetupPressureSlope, ".Setup.PressureSlope", ValuesOf(JorvDoubleArray{PressureSlope}),
                                  setup + QStringLiteral("slope for pressure scaling [26207]"), Configuration,
                                  &TasoWheelInstance::UpdateSetupPressureSlope);
    tag(m_tagSetupPressureOffset, ".Setup.PressureOffset", ValuesOf(JorvDoubleArray{PressureOffset}),
                                   setup + QStringLiteral("offset for pressure scaling [0.6107]"), Configuration,
                                   &TasoWheelInstance::UpdateSetupPressureOffset);
    tag(m_tagSetupPressureMinimum, ".Setup.PressureMinimum", ValuesOf(JorvDoubleArray{PressureMinimum}),
                                    setup + QStringLiteral("minimum purge air pressure [0.1]"), Configuration,
                                    &TasoWheelInstance::UpdateSetupPressureMinimum);
    tag(m_tagSetupPressureMaximum, ".Setup.PressureMaximum", ValuesOf(JorvDoubleArray{PressureMaximum}),
                                    setup + QStringLiteral("maximum purge air pressure [1.0]"), Configuration,
                                    &TasoWheelInstance::UpdateSetupPressureMaximum);

    tag(m_tagModeZoneDisabled, ".Mode.ZoneDisabled", ValuesOf(ModeZoneDisabled),
                                tr("TasoWheel actuator mode data: zone disabled mode"), Address,
                                &TasoWheelInstance::UpdateModeZoneDisabled);

    // Simulated zones start scattered around mid-range, on the device's count resolution.
    v = ValuesOf(SetPosition);
    if (m_simulation && std::fabs(PositionSlope) > 1e-6) {
        const double range = PositionMaximum - PositionMinimum;
        const double middle = PositionMinimum + range / 2;
        for (QVariant &setpoint : v)
            setpoint = std::round((middle + 0.1 * range * m_random.normal()) * PositionSlope) / PositionSlope;
    }
    tag(m_tagSetPosition, ".Set.Position", v, setup + QStringLiteral("position setpoint [%]"), Address,
                           &TasoWheelInstance::UpdateSetPosition);
    tag(m_tagSetCommand, ".Set.Command", ValuesOf(SetCommand), setup + QStringLiteral("command"), State,
                          &TasoWheelInstance::UpdateSetCommand);
    tag(m_tagSetTemperatureOffset, ".Set.TemperatureOffset", ValuesOf(SetTemperatureOffset),
                                    setup + QStringLiteral("preset temperature offset [A/D steps]"), RestoredOnly,
                                    &TasoWheelInstance::UpdateSetTemperatureOffset);
    tag(m_tagSetMotorOnCurrent, ".Set.MotorOnCurrent", ValuesOf(SetMotorOnCurrent),
                                 setup + QStringLiteral("motor peak current while moving [A]"), RestoredOnly,
                                 &TasoWheelInstance::UpdateSetMotorOnCurrent);
    tag(m_tagSetMotorOffCurrent, ".Set.MotorOffCurrent", ValuesOf(SetMotorOffCurrent),
                                  setup + QStringLiteral("motor current while not moving [A]"), State,
                                  &TasoWheelInstance::UpdateSetMotorOffCurrent);
    tag(m_tagSetMotorSpeed, ".Set.MotorSpeed", ValuesOf(SetMotorSpeed), setup + QStringLiteral("motor speed [rps]"),
                             Address, &TasoWheelInstance::UpdateSetMotorSpeed);
    tag(m_tagSetMotorStepMode, ".Set.MotorStepMode", ValuesOf(SetMotorStepMode),
                                setup + QStringLiteral("motor step mode"), Address,
                                &TasoWheelInstance::UpdateSetMotorStepMode);
    tag(m_tagSetDigitalIOPins, ".Set.DigitalIOPins", ValuesOf(SetDigitalIOPins),
                                setup + QStringLiteral("controls 4 onboard digital IO pins and 'homerun' functionality."),
                                Address, &TasoWheelInstance::UpdateSetDigitalIOPins);
    tag(m_tagSetResetSpeedHigh, ".Set.ResetSpeedHigh", ValuesOf(SetResetSpeedHigh),
                                 setup + QStringLiteral("a write of FFhex to this address will cause CPU reset. When "
                                                        "used, acts as the MSB of 16-bit variable 'Motor speed'"),
                                 Address, &TasoWheelInstance::UpdateSetResetSpeedHigh);
    tag(m_tagSetBusAddress, ".Set.BusAddress", ValuesOf(SetBusAddress),
                             setup + QStringLiteral("according to serial number from 1 to n where n is number of "
                                                    "actuators in project. Spare parts are programmed with address "
                                                    "247 for easy identification by controlling system when replaced. "
                                                    "Addresses 1 to 240 can be used. Address 0 is broadcast address "
                                                    "that is acted upon by all actuators but any actuator sends no "
                                                    "reply."),
                             Address, &TasoWheelInstance::UpdateSetBusAddress);
    tag(m_tagSetFirmwareVersion, ".Set.FirmwareVersion", ValuesOf(SetFirmwareVersion),
                                  setup + QStringLiteral("firmware version of slave board controller [4.05]"),
                                  RestoredOnly, &TasoWheelInstance::UpdateSetFirmwareVersion);
    tag(m_tagSetBaudRate, ".Set.BaudRate", ValuesOf(SetBaudRate),
                           setup + QStringLiteral("RS-485 communication speed. Default 19,200 baud. Allowed values: "
                                                  "19: 19,200 baud; 38: 38,400 baud; 57: 57,600 baud; 115: 115,200 "
                                                  "baud. Changes will take effect after next reset. If value is set "
                                                  "to anything else than allowed above, communication speed defaults "
                                                  "to 19,200."),
                           Address, &TasoWheelInstance::UpdateSetBaudRate);
    tag(m_tagSetLocateMaxMoves, ".Set.LocateMaxMoves", ValuesOf(SetLocateMaxMoves),
                                 setup + QStringLiteral("maximum number of moves allowed for reaching the target."),
                                 Address, &TasoWheelInstance::UpdateSetLocateMaxMoves);
    writtenLocateMaxMoves = SetLocateMaxMoves;
    tag(m_tagSetParameterBits, ".Set.ParameterBits", ValuesOf(SetParameterBits),
                                setup + QStringLiteral("parameter bits: 0: linearization on, 1: location on, 2: "
                                                       "direction, 3: simple mode, 4: auto-location on, 5: ignore "
                                                       "error, 6: reverse AD, 7: unused"),
                                Address, &TasoWheelInstance::UpdateSetParameterBits);
    tag(m_tagSetLinearizationData, ".Set.LinearizationData", ValuesOf(SetLinearizationData),
                                    setup + QStringLiteral("linearization data table; 21 measurement points. If "
                                                           "measurement is not linear (like HALL and LVTD sensors) this "
                                                           "table is used to make it linear."),
                                    Address, &TasoWheelInstance::UpdateSetLinearizationData, true, NbrZones);
    tag(m_tagSetADConverterScale, ".Set.ADConverterScale", ValuesOf(SetADConverterScale),
                                   setup + QStringLiteral("A/D converter measurement scale. Default is 65535. Do not "
                                                          "change."),
                                   Address, &TasoWheelInstance::UpdateSetADConverterScale);
    tag(m_tagSetADConverterOffset, ".Set.ADConverterOffset", ValuesOf(SetADConverterOffset),
                                    setup + QStringLiteral("backup value of A/D converter offset. Value is used to "
                                                           "change measurement level. (using measurement scale)."),
                                    Address, &TasoWheelInstance::UpdateSetADConverterOffset);
    tag(m_tagSetGearRatio, ".Set.GearRatio", ValuesOf(SetGearRatio), setup + QStringLiteral("gear ratio 0.1/mm [1875]"),
                            Address, &TasoWheelInstance::UpdateSetGearRatio);
    tag(m_tagSetLocateStepSize, ".Set.LocateStepSize", ValuesOf(SetLocateStepSize),
                                 setup + QStringLiteral("locate steps sizes (value is using measurement scale). "
                                                        "Default is 30"),
                                 Address, &TasoWheelInstance::UpdateSetLocateStepSize);
    writtenLocateStepSize = SetLocateStepSize;
    tag(m_tagSetPositionDeadBand, ".Set.PositionDeadBand", ValuesOf(SetPositionDeadBand),
                                   setup + QStringLiteral("actuator positioning dead band"), Address,
                                   &TasoWheelInstance::UpdateSetPositionDeadBand);
    writtenPositionDeadBand = SetPositionDeadBand;
    tag(m_tagSetLocateSensorDelay, ".Set.LocateSensorDelay", ValuesOf(SetLocateSensorDelay),
                                    setup + QStringLiteral("waiting time before read measurement value (motor should "
                                                           "fully stop and measurement settle before next measurement "
                                                           "value read). Default is 50ms."),
                                    Address, &TasoWheelInstance::UpdateSetLocateSensorDelay);
    writtenLocateSensorDelay = SetLocateSensorDelay;
    tag(m_tagSetSmallStepArea, ".Set.SmallStepArea", ValuesOf(SetSmallStepArea),
                                setup + QStringLiteral("Setpoint reaching limit; after this limit 'Automatic location' "
                                                       "use 'Locate Steps Size' and slow move motor speed to reach "
                                                       "target."),
                                Address, &TasoWheelInstance::UpdateSetSmallStepArea);
    tag(m_tagSetMotorSpeedSlow, ".Set.MotorSpeedSlow", ValuesOf(SetMotorSpeedSlow),
                                 setup + QStringLiteral("motor speed slow, after reaching 'Small Step Area' point "
                                                        "automatic location can use different steps/speed."),
                                 Address, &TasoWheelInstance::UpdateSetMotorSpeedSlow);
    tag(m_tagSetGearBacklash, ".Set.GearBacklash", ValuesOf(SetGearBacklash),
                               setup + QStringLiteral("some actuators have more backlash than others. When actuator "
                                                      "moving direction is change then this value (given as motor "
                                                      "steps) is added to new motor move steps."),
                               Address, &TasoWheelInstance::UpdateSetGearBacklash);
    tag(m_tagSetListZeroOffset, ".Set.ListZeroOffset", ValuesOf(SetListZeroOffset),
                                 setup + QStringLiteral("list zero offset. When list is adjusted straight distance to "
                                                        "zero is saved every actuator memory card register as backup. "
                                                        "Value is saved as microns."),
                                 Address, &TasoWheelInstance::UpdateSetListZeroOffset);
    tag(m_tagSetLowPulsRatio, ".Set.LowPulsRatio", ValuesOf(SetLowPulsRatio),
                               setup + QStringLiteral("highest accepted difference as percents +/-n%. If example n = "
                                                      "50%, real move can be 50-150% of wanted movement. Default value "
                                                      "is 50%."),
                               Address, &TasoWheelInstance::UpdateSetLowPulsRatio);
    tag(m_tagSetLongMoveLimit, ".Set.LongMoveLimit", ValuesOf(SetLongMoveLimit),
                                setup + QStringLiteral("minimum move value where efficiency checking is active. Default "
                                                       "value is 800"),
                                Address, &TasoWheelInstance::UpdateSetLongMoveLimit);
    tag(m_tagSetDriftingLimit, ".Set.DriftingLimit", ValuesOf(SetDriftingLimit),
                                setup + QStringLiteral("if measurement suddenly lost or start to give wrong value then "
                                                       "drifting error (register 14 low bit 2) go on. Drifting value is "
                                                       "calculated between last measurement value (old feedback, "
                                                       "register 15) and feedback (latest feedback, register 10) and if "
                                                       "difference is too high then movement will stop. Error is fatal; "
                                                       "it stop all moves and card is freeze mode until it has been "
                                                       "powerless or card has given reset command (register 4 high byte "
                                                       "is given FF), default value is 2000 (3% of movement area)."),
                                Address, &TasoWheelInstance::UpdateSetDriftingLimit);
    tag(m_tagSetRegisterLock, ".Set.RegisterLock", ValuesOf(SetRegisterLock),
                               setup + QStringLiteral("register lock. While it is locked only the setpoint registers 5 "
                                                      "and 6 and register 127 (this register) accept writes. Writing "
                                                      "%1 (%2hex) removes the lock, writing 0 locks it again. Default "
                                                      "value is 0.")
                                           .arg(tasowheel::kRegisterLockOpen)
                                           .arg(QString::number(tasowheel::kRegisterLockOpen, 16).toUpper()),
                               Address, &TasoWheelInstance::UpdateSetRegisterLock);

    tag(m_tagCalibrationSelectZones, ".Calibration.SelectZones", ValuesOf(CalibrationSelectZones),
                                      calibration + QStringLiteral("select/deselect individual zones"), State,
                                      &TasoWheelInstance::UpdateCalibrationSelectZones, false);
    tag(m_tagCalibrationSelectAll, ".Calibration.SelectAll", JorvVArray{QVariant(false)},
                                    calibration + QStringLiteral("select/deselect all zones"), State,
                                    &TasoWheelInstance::UpdateCalibrationSelectAll, false);

    // Restored offsets are taken as they are: the setpoints were stored already shifted.
    v = ValuesOf(CalibrationPositionOffset);
    m_tagCalibrationPositionOffset = createTag(
        ".Calibration.PositionOffset", v,
        calibration + QStringLiteral("calibration offset in % of full measurement range, 0% = 0, 100% = 65535"),
        Address);
    if (m_verboseLevel >= 1) {
        log(1, QStringLiteral("presetting calibration offsets: '%1' %2")
                   .arg(m_tagCalibrationPositionOffset->getName(),
                        QString::fromLocal8Bit(Conversions::JorvVArray2Local8(v, 0, m_verboseLevel, 1, 3))));
    }
    for (int i = 0; i < CalibrationPositionOffset.size() && i < v.size(); ++i) {
        bool ok = false;
        const double offset = v.at(i).toDouble(&ok);
        if (ok)
            CalibrationPositionOffset[i] = offset;
    }
    connectHandler(m_tagCalibrationPositionOffset, v, &TasoWheelInstance::UpdateCalibrationPositionOffset, false);

    tag(m_tagCalibrationZeroPosition, ".Calibration.ZeroPosition", JorvVArray{QVariant(false)},
                                       calibration + QStringLiteral("zero position of all selected zones"), State,
                                       &TasoWheelInstance::UpdateCalibrationZeroPosition, false);
}

void TasoWheelInstance::UpdateSetupAddressTable(PLUGINID, JORVID, JorvVArray varray, int index, int count,
                                                QVariant)
{
    if (index < 0 || count <= 0)
        return;
    logUpdate(m_tagSetupAddressTable, varray, index);
    for (int i = index; i < AddressTable.size() && i < index + count && i - index < varray.size(); ++i) {
        const QString text = varray.at(i - index).toString().trimmed();
        AddressTable[i] = text.contains(QLatin1Char(':'))
                              ? text
                              : text + QLatin1Char(':') + QString::number(i % m_nbrLinks + 1);
    }
    m_tagSetupAddressTable->UpdateChanged(AddressTable, 0, 0, QVariant(QString()), 2);
}

} // namespace jvl
