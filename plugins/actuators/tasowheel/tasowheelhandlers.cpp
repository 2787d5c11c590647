// The update handlers of the setup-data tags: each stores an accepted write into the working
// copy, where the poll step finds it. No handler talks to a device.
#include "tasowheelinstance.h"

#include "tasowheelregisters.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/elementconversions.h>
#include <jorvlib/handlersteps.h>

#include <QtCore/QReadLocker>
#include <QtCore/QWriteLocker>

#include <cmath>

namespace jvl {

namespace {

// A value as an element of the working copy; false when it does not convert.
bool Convert(const QVariant &value, int &out)
{
    return elements::ToInt(value, &out);
}

bool Convert(const QVariant &value, double &out)
{
    return elements::ToDouble(value, &out);
}

// A bool array takes whatever the conversion gives.
bool Convert(const QVariant &value, bool &out)
{
    out = value.toBool();
    return true;
}

} // namespace

template <typename Array>
void TasoWheelInstance::storeArray(BridgePublication *tag, Array &array, const JorvVArray &values, int index)
{
    if (index < 0 || values.isEmpty())
        return;
    logUpdate(tag, values, index);
    for (int i = index; i < array.size() && i < index + values.size(); ++i)
        Convert(values.at(i - index), array[i]);
}

bool TasoWheelInstance::storeFields(BridgePublication *tag, JorvIntArray &array, const JorvVArray &values, int index,
                                    const elements::WireField &field, const QString &what)
{
    if (index < 0 || values.isEmpty())
        return false;
    logUpdate(tag, values, index);
    return StoreFieldsWhole(*this, tag, array, values, index, field, what, NonNumbers::LeavePosition);
}

template <typename T>
void TasoWheelInstance::storeScalar(BridgePublication *tag, T &setting, const JorvVArray &values, int index)
{
    if (index != 0 || values.isEmpty())
        return;
    logUpdate(tag, values, index);
    Convert(values.at(0), setting);
}

void TasoWheelInstance::keepSlope(BridgePublication *tag, double &slope, double fallback)
{
    if (std::fabs(slope) < 0.001) {
        slope = fallback;
        tag->Update(QVariant(fallback), 0, QStringLiteral("publisher"));
    }
}

void TasoWheelInstance::UpdateSetupPositionSlope(JorvVArray varray, int index, QVariant)
{
    if (index != 0 || varray.isEmpty())
        return;
    storeScalar(tag(".Setup.PositionSlope"), PositionSlope, varray, index);
    keepSlope(tag(".Setup.PositionSlope"), PositionSlope, 655.35);
}

void TasoWheelInstance::UpdateSetupPositionOffset(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PositionOffset"), PositionOffset, varray, index);
}

void TasoWheelInstance::UpdateSetupPositionMinimum(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PositionMinimum"), PositionMinimum, varray, index);
    SetPositionLimits(PositionMinimum, PositionMaximum);
}

void TasoWheelInstance::UpdateSetupPositionMaximum(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PositionMaximum"), PositionMaximum, varray, index);
    SetPositionLimits(PositionMinimum, PositionMaximum);
}

void TasoWheelInstance::UpdateSetupPositionNbrMoves(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PositionNbrMoves"), PositionNbrMoves, varray, index);
}

void TasoWheelInstance::UpdateSetupAutoAddressingMode(JorvVArray varray, int index, QVariant)
{
    if (index < 0)
        return;
    logUpdate(tag(".Setup.AutoAddressingMode"), varray, index);
    if (index != 0 || varray.size() != 1)
        return;
    Convert(varray.at(0), AutoAddressingMode);
    if (AutoAddressingMode < 0 || AutoAddressingMode > 2) {
        AutoAddressingMode = 1;
        tag(".Setup.AutoAddressingMode")->Update(QVariant(1), 0, QStringLiteral("publisher"));
    }
}

void TasoWheelInstance::UpdateSetupPressureSlope(JorvVArray varray, int index, QVariant)
{
    if (index != 0 || varray.isEmpty())
        return;
    storeScalar(tag(".Setup.PressureSlope"), PressureSlope, varray, index);
    keepSlope(tag(".Setup.PressureSlope"), PressureSlope, 26207.0);
}

void TasoWheelInstance::UpdateSetupPressureOffset(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PressureOffset"), PressureOffset, varray, index);
}

void TasoWheelInstance::UpdateSetupPressureMinimum(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PressureMinimum"), PressureMinimum, varray, index);
}

void TasoWheelInstance::UpdateSetupPressureMaximum(JorvVArray varray, int index, QVariant)
{
    storeScalar(tag(".Setup.PressureMaximum"), PressureMaximum, varray, index);
}

void TasoWheelInstance::UpdateModeZoneDisabled(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Mode.ZoneDisabled"), ModeZoneDisabled, varray, index);
}

void TasoWheelInstance::UpdateSetPosition(JorvVArray varray, int index, QVariant)
{
    if (index < 0 || varray.isEmpty())
        return;
    bool changed = false;
    {
        QWriteLocker lock(&m_setpointLock);
        // A change within the zone's dead band is dropped.
        for (int i = index; i < SetPosition.size() && i < index + varray.size(); ++i) {
            double setpoint = 0;
            if (Convert(varray.at(i - index), setpoint)
                && std::fabs(SetPosition[i] - setpoint) > SetPositionDeadBand.value(i)) {
                SetPosition[i] = setpoint;
                changed = true;
            }
        }
    }
    if (changed)
        logUpdate(tag(".Set.Position"), varray, index);
}

void TasoWheelInstance::UpdateSetCommand(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.Command"), SetCommand, varray, index);
}

void TasoWheelInstance::UpdateSetTemperatureOffset(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.TemperatureOffset"), SetTemperatureOffset, varray, index);
}

void TasoWheelInstance::UpdateSetMotorOnCurrent(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.MotorOnCurrent"), SetMotorOnCurrent, varray, index);
}

void TasoWheelInstance::UpdateSetMotorOffCurrent(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.MotorOffCurrent"), SetMotorOffCurrent, varray, index);
}

void TasoWheelInstance::UpdateSetMotorSpeed(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.MotorSpeed"), SetMotorSpeed, varray, index);
}

void TasoWheelInstance::UpdateSetMotorStepMode(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.MotorStepMode"), SetMotorStepMode, varray, index);
}

void TasoWheelInstance::UpdateSetDigitalIOPins(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.DigitalIOPins"), SetDigitalIOPins, varray, index);
}

// The high byte of the bus address write of a readdressed unit.
void TasoWheelInstance::UpdateSetResetSpeedHigh(JorvVArray varray, int index, QVariant)
{
    storeFields(tag(".Set.ResetSpeedHigh"), SetResetSpeedHigh, varray, index, tasowheel::ByteField(),
                QStringLiteral("the high byte of register 0xAC04"));
}

void TasoWheelInstance::UpdateSetBusAddress(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.BusAddress"), SetBusAddress, varray, index);
}

void TasoWheelInstance::UpdateSetFirmwareVersion(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.FirmwareVersion"), SetFirmwareVersion, varray, index);
}

void TasoWheelInstance::UpdateSetBaudRate(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.BaudRate"), SetBaudRate, varray, index);
}

// Locate max moves and parameter bits share register 0xAC13: a value beyond its byte would
// spill into the other's.
void TasoWheelInstance::UpdateSetLocateMaxMoves(JorvVArray varray, int index, QVariant)
{
    storeFields(tag(".Set.LocateMaxMoves"), SetLocateMaxMoves, varray, index, tasowheel::ByteField(),
                QStringLiteral("the high byte of register 0xAC13"));
}

// A signed byte stands for its bits (-1 is every bit); the tag shows the bits taken.
void TasoWheelInstance::UpdateSetParameterBits(JorvVArray varray, int index, QVariant)
{
    BridgePublication *bits = tag(".Set.ParameterBits");
    if (storeFields(bits, SetParameterBits, varray, index, tasowheel::ParameterBitsField(),
                    QStringLiteral("the low byte of register 0xAC13")))
        bits->UpdateChanged(SetParameterBits, 0, 0, QVariant(QString()), 2);
}

void TasoWheelInstance::UpdateSetLinearizationData(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.LinearizationData"), SetLinearizationData, varray, index);
}

void TasoWheelInstance::UpdateSetADConverterScale(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.ADConverterScale"), SetADConverterScale, varray, index);
}

void TasoWheelInstance::UpdateSetADConverterOffset(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.ADConverterOffset"), SetADConverterOffset, varray, index);
}

void TasoWheelInstance::UpdateSetGearRatio(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.GearRatio"), SetGearRatio, varray, index);
}

void TasoWheelInstance::UpdateSetLocateStepSize(JorvVArray varray, int index, QVariant)
{
    storeFields(tag(".Set.LocateStepSize"), SetLocateStepSize, varray, index, tasowheel::WordField(),
                QStringLiteral("register 0xAC63"));
}

// The dead band goes out in counts: dead band x position slope, rounded. A later change of
// the slope can make a dead band in force unfit; the write phase checks it again.
void TasoWheelInstance::UpdateSetPositionDeadBand(JorvVArray varray, int index, QVariant)
{
    BridgePublication *band = tag(".Set.PositionDeadBand");
    if (index < 0 || varray.isEmpty())
        return;
    logUpdate(band, varray, index);
    QVector<double> taken;
    QVector<int> left;  // elements that are no number: their zones keep their dead bands
    for (int k = 0; k < varray.size(); ++k) {
        if (!elements::IsNumber(varray.at(k))) {
            left.append(k);
            taken.append(0.0);
            continue;
        }
        double value = 0.0;
        qint64 counts = 0;
        if (!elements::ToDouble(varray.at(k), &value)
            || !elements::RoundedFits(tasowheel::RoundHalfUp(value * PositionSlope), tasowheel::WordField(), &counts)) {
            LogUnfitElement(*this, band->getName(), index + k, varray.at(k), tasowheel::WordField(),
                            QStringLiteral("register 0xAC64 as dead band x position slope %1").arg(PositionSlope));
            band->UpdateChanged(SetPositionDeadBand, 0, 0, QVariant(QString()), 2);
            return;
        }
        taken.append(value);
    }
    for (int i = index; i < SetPositionDeadBand.size() && i < index + taken.size(); ++i)
        if (!left.contains(i - index))
            SetPositionDeadBand[i] = taken.at(i - index);
    for (int k : left)
        Log(1, elements::NoNumberLine(band->getName(), index + k, varray.at(k)));
    if (!left.isEmpty())
        band->UpdateChanged(SetPositionDeadBand, 0, 0, QVariant(QString()), 2);
}

void TasoWheelInstance::UpdateSetLocateSensorDelay(JorvVArray varray, int index, QVariant)
{
    storeFields(tag(".Set.LocateSensorDelay"), SetLocateSensorDelay, varray, index, tasowheel::WordField(),
                QStringLiteral("register 0xAC65"));
}

void TasoWheelInstance::UpdateSetSmallStepArea(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.SmallStepArea"), SetSmallStepArea, varray, index);
}

void TasoWheelInstance::UpdateSetMotorSpeedSlow(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.MotorSpeedSlow"), SetMotorSpeedSlow, varray, index);
}

void TasoWheelInstance::UpdateSetGearBacklash(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.GearBacklash"), SetGearBacklash, varray, index);
}

void TasoWheelInstance::UpdateSetListZeroOffset(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.ListZeroOffset"), SetListZeroOffset, varray, index);
}

void TasoWheelInstance::UpdateSetLowPulsRatio(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.LowPulsRatio"), SetLowPulsRatio, varray, index);
}

void TasoWheelInstance::UpdateSetLongMoveLimit(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.LongMoveLimit"), SetLongMoveLimit, varray, index);
}

void TasoWheelInstance::UpdateSetDriftingLimit(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.DriftingLimit"), SetDriftingLimit, varray, index);
}

void TasoWheelInstance::UpdateSetRegisterLock(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Set.RegisterLock"), SetRegisterLock, varray, index);
}

void TasoWheelInstance::UpdateCalibrationSelectZones(JorvVArray varray, int index, QVariant)
{
    storeArray(tag(".Calibration.SelectZones"), CalibrationSelectZones, varray, index);
}

} // namespace jvl
