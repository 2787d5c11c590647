/*
 * Turns a command code and an address into a routed text block, gathers such blocks into lists,
 * and picks the bare blocks for one box out of a list. A table gives each code its character,
 * parameter and value source; BuildCommand finds the row, takes the value and formats it.
 * BuildCommandList calls it for the addressed zones or boxes whose link is up, and
 * ExtractBoxCommands divides a list by the number before '>'. The class keeps references, so a
 * block carries the values of the moment it is built, and the referenced objects must outlive it.
 */
#include "voithlvm6frame.h"

#include <jorvlib/setpointlimits.h>

#include <jorvvocabulary/actuatorvocabulary.h>

#include <cmath>
#include <limits>

namespace jvl {
namespace voithlvm6 {

namespace {

// Where a block's value comes from.
enum class Value {
    Zero, One, MinusOne, Setpoint, WritePosition, Speed, ResetWord, TemperatureLimit, MotorCurrent,
    // simulation only
    StatusWord, Voltage, Temperature, MotorCurrents, RomVersion, OffsHigh, RamVersion
};

struct CommandRow
{
    int code;
    char character;
    Value value;
    quint16 parameter;
    Value simulated;  // with the lower-case character; Zero: the block stays as it is
};

using C = ActuatorCommand;
using L = Lvm6Command;

// One character can serve several codes, told apart by the parameter: 'P' reads the position with
// 0, writes it with 1 and serves ReadPositionOffsHigh with 8. A row whose last column is Zero
// gives the same block with simulation on or off, as for GoToPosition.
const CommandRow kCommands[] = {
    {int(C::GoToPosition), 'A', Value::Setpoint, 0, Value::Zero},
    {int(C::CalibrateActuator), 'I', Value::One, 0, Value::Zero},
    {int(C::ReadActuatorPosition), 'P', Value::Zero, 0, Value::Setpoint},
    {int(C::WriteActuatorSpeed), 'G', Value::Speed, 1, Value::Zero},
    {int(C::ReadActuatorSpeed), 'G', Value::Zero, 0, Value::Speed},
    {int(C::WriteActuatorPosition), 'P', Value::WritePosition, 1, Value::Zero},
    {int(C::StopPositioning), 'H', Value::Zero, 0, Value::Zero},
    {int(C::ReadActuatorStatus), 'S', Value::Zero, 0, Value::StatusWord},
    {int(C::ResetActuatorStatus), 'S', Value::ResetWord, 1, Value::Zero},
    {int(C::ReadActuatorVoltage), 'U', Value::Zero, 0, Value::Voltage},
    {int(C::ReadActuatorTemperature), 'Z', Value::Zero, 0, Value::Temperature},
    {int(C::ReadMotorCurrents), 'J', Value::Zero, 0, Value::MotorCurrents},
    {int(C::ReadVersionInfo), 'V', Value::Zero, 1, Value::RomVersion},
    {int(C::ReadSerialNumber), 'M', Value::Zero, 0, Value::Zero},
    {int(C::ReadPositionOffsHigh), 'P', Value::Zero, 8, Value::OffsHigh},
    {int(C::ReadTemperatureLimit), 'W', Value::Zero, 0, Value::TemperatureLimit},
    {int(C::WriteTemperatureLimit), 'W', Value::TemperatureLimit, 1, Value::Zero},
    {int(L::CalibrateActuatorReverse), 'I', Value::MinusOne, 0, Value::Zero},
    {int(L::ReadMotorCurrentSetpoint), 'Y', Value::Zero, 0, Value::Zero},
    {int(L::WriteMotorCurrentSetpoint), 'Y', Value::MotorCurrent, 1, Value::Zero},
    {int(L::ReadRamVersion), 'V', Value::Zero, 2, Value::RamVersion},
    {int(L::SwitchToReloadSystem), 'X', Value::Zero, 0x00AA, Value::Zero},
    {int(L::ResetControllerBox), 'X', Value::Zero, 0x00AB, Value::Zero},
};

const CommandRow *Row(int code)
{
    for (const CommandRow &row : kCommands) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

} // namespace

int Nearest(double v)
{
    // Tested first, because a NaN fails both comparisons below and would reach the cast, where
    // converting a value outside the int range is undefined.
    if (std::isnan(v))
        return 0;
    const double n = std::floor(v + 0.5);
    if (n >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (n <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(n);
}

const elements::WireField &BlockValueField()
{
    static const elements::WireField field = elements::WireField::Signed(32);
    return field;
}

bool BlockValue(double v, qint32 *out)
{
    qint64 value = 0;
    // The value is already whole when it reaches the field check, so halves are settled here: 0.5
    // becomes 1 and -0.5 becomes 0.
    if (!elements::RoundedFits(std::floor(v + 0.5), BlockValueField(), &value))
        return false;
    *out = qint32(value);
    return true;
}

bool IsLvm6Command(int code)
{
    return Row(code) != nullptr;
}

bool IsBoxCommand(int code)
{
    return code == int(L::SwitchToReloadSystem) || code == int(L::ResetControllerBox);
}

Lvm6Frames::Lvm6Frames(const VoithLVM6Common &common, const Lvm6ZoneArrays &zones, const Lvm6Settings &settings,
                       const JorvBoolArray &connected, algo::Random15 &random, Log log, Log unfit)
    : m_common(common), m_zones(zones), m_settings(settings), m_connected(connected), m_random(random),
      m_log(std::move(log)), m_unfit(std::move(unfit))
{
}

double Lvm6Frames::Scaled(double x) const
{
    // Limits that changed after the set-point was written hold too.
    x = PositionLimits{m_settings.positionMinimum, m_settings.positionMaximum}.limited(x);
    // The offset is added in position units, before scaling: with slope 100 and offset 0.5, a
    // position of 12 becomes 1250.
    return (x + m_common.positionOffset) * m_common.positionSlope;
}

bool Lvm6Frames::ScaledSetpoint(double x, qint32 *out) const
{
    return BlockValue(Scaled(x), out);
}

QString Lvm6Frames::BuildCommand(int code, int zone, bool boxFrame) const
{
    const CommandRow *row = Row(code);
    const int i = zone - 1;
    // Zones are numbered from 1 through all boxes: with 8 per box, zone 10 has i = 9 and lands in
    // box 2, slot 2.
    const int box = boxFrame ? zone : i / m_common.zonesPerBox + 1;
    const int slot = boxFrame ? 0 : i % m_common.zonesPerBox + 1;
    const bool valid = boxFrame ? zone >= 1 && zone <= m_common.nbrBoxes : i >= 0 && i < m_common.nbrZones;
    if (!row || !valid) {
        if (m_log)
            m_log(1, QStringLiteral("invalid zone #%1 for command #%2").arg(zone).arg(code));
        return QString();
    }
    const bool simulated = m_common.simulation && row->simulated != Value::Zero;
    const Value source = simulated ? row->simulated : row->value;
    // Zone values exist only for zone frames.
    auto at = [&](const auto &array) { return boxFrame || i >= array.size() ? 0.0 : double(array[i]); };
    int value = 0;
    // A value taken from the settings and zone arrays: sent only as it is asked for.
    double wanted = 0.0;
    bool taken = false;
    switch (source) {
    case Value::Zero: value = 0; break;
    case Value::One: value = 1; break;
    case Value::MinusOne: value = -1; break;
    case Value::Setpoint: wanted = Scaled(at(m_common.setpoints)); taken = true; break;
    case Value::WritePosition: wanted = Scaled(at(m_common.writePositions)); taken = true; break;
    case Value::Speed: wanted = at(m_zones.speed) * 0.01; taken = true; break;
    case Value::ResetWord: value = m_settings.resetWord; break;
    case Value::TemperatureLimit: wanted = at(m_zones.temperatureLimit); taken = true; break;
    case Value::MotorCurrent: wanted = at(m_zones.motorCurrent); taken = true; break;
    case Value::StatusWord: value = at(m_zones.useEncoder) != 0.0 ? 0x60000008 : 0x60000000; break;
    // Simulated readings vary around a fixed middle: a draw of 0 gives 25.0 / 0.1 = 250 here and
    // 40.0 * 10 = 400 for the temperature.
    case Value::Voltage: value = Nearest((25.0 + m_random.normal()) / 0.1); break;
    case Value::Temperature: value = Nearest((40.0 + 4.0 * m_random.normal()) * 10.0); break;
    case Value::MotorCurrents:
        // Two readings share the 32 bits, one in each half: zone 1 gives 1000 in the upper and
        // 2000 in the lower half, zone 10 gives 1090 and 2090. Unsigned arithmetic keeps the
        // packing clear of signed overflow.
        value = int(unsigned(Nearest((1.0 + i * 0.01) / 0.001)) * 65536u + unsigned(Nearest((2.0 + i * 0.01) / 0.001)));
        break;
    case Value::RomVersion: value = 123; break;
    case Value::OffsHigh: value = i + 11200; break;
    case Value::RamVersion: value = 456; break;
    }
    // At slope 100 and offset 0, a position of 30000000 that the limits let through would need
    // 3000000000, above the largest field value of 2147483647, so no block is built.
    if (taken && !BlockValue(wanted, &value)) {
        const Log &log = m_unfit ? m_unfit : m_log;
        if (log)
            log(0, QStringLiteral("*** zone #%1: value %2 of command #%3 does not fit a block (%4): not sent ***")
                       .arg(zone).arg(wanted, 0, 'g', 17).arg(code).arg(BlockValueField().Describe()));
        return QString();
    }
    const char character = simulated ? char(row->character - 'A' + 'a') : row->character;
    // Without simulation, a status read for zone 10 at 8 zones per box gives "2>", STX, "2S",
    // twelve zeros and ETX, which is 16 characters after the '>'. The unsigned cast makes -1 print
    // as FFFFFFFF.
    return QString::asprintf("%d>%c%1X%c%08X%04hX%c", box, kStx, slot, character, unsigned(value),
                             static_cast<unsigned short>(row->parameter), kEtx);
}

JorvStringArray Lvm6Frames::BuildCommandList(int code, int index, int mode) const
{
    JorvStringArray blocks;
    // A box number outside the flag array counts as not connected and so gets no block.
    auto connected = [&](int box) { return box >= 1 && box <= m_connected.size() && m_connected[box - 1]; };
    if (mode == 1) {
        const int first = index > 0 ? index : 1;
        const int last = index > 0 ? index : m_common.nbrBoxes;
        for (int box = first; box <= last; ++box) {
            if (!connected(box))
                continue;
            const QString block = BuildCommand(code, box, true);
            // Blocks that BuildCommand refuses are left out, so the list may be shorter than the
            // range and a position in it does not tell the box.
            if (!block.isEmpty())
                blocks.append(block);
        }
        return blocks;
    }
    // Without this exception a zone once marked Failed would get no further status read or reset
    // from a list.
    const bool evenFailed = code == int(C::ReadActuatorStatus) || code == int(C::ResetActuatorStatus)
                            || code == int(C::ReadSerialNumber);
    const int first = index > 0 ? index : 1;
    const int last = index > 0 ? index : m_common.nbrZones;
    for (int zone = first; zone <= last; ++zone) {
        const int i = zone - 1;
        if (!connected(i / m_common.zonesPerBox + 1))
            continue;
        if (!evenFailed && i < m_common.statuses.size() && m_common.statuses[i] == int(ActuatorStatus::Failed))
            continue;
        const QString block = BuildCommand(code, zone, false);
        if (!block.isEmpty())
            blocks.append(block);
    }
    return blocks;
}

JorvStringArray Lvm6Frames::ExtractBoxCommands(int boxIndex, const JorvStringArray &blocks) const
{
    JorvStringArray bare;
    for (const QString &entry : blocks) {
        const int mark = entry.indexOf(QLatin1Char('>'));
        if (entry.isEmpty() || mark < 0)
            continue;
        bool ok = false;
        const int box = entry.left(mark).toInt(&ok);
        if (!ok)
            continue;
        // With 3 boxes, an entry starting "5>" counts as box 3 and is returned for boxIndex 2; box
        // number 0 matches no boxIndex from 0 up.
        if (qMin(box, m_common.nbrBoxes) == boxIndex + 1)
            bare.append(entry.mid(mark + 1));
    }
    return bare;
}

} // namespace voithlvm6
} // namespace jvl
