/*
 * Translates between the per-zone working values and the 16-bit register words of the slaves. For
 * sending, packWriteBlock lays out a slave's write area, scaling and limiting each value, and
 * hands out one block of it; unpackReadBlock does the reverse for feedback. Both rely on the block
 * geometry given by writeBlock and readBlock, which the poll cycle also uses to address its
 * requests. Group size and slave count must be set before SetNbrZones sizes the arrays, and that
 * must precede packing or unpacking.
 */
#include "jmodbuscommon.h"

#include <jorvlib/heldwords.h>
#include <jorvlib/setpointlimits.h>
#include <jorvlib/vmath.h>

#include <QtCore/QtGlobal>

#include <algorithm>
#include <cmath>
#include <vector>

namespace jvl {

namespace {

// The per-zone quantities of the read area in register order; the first ten are the flags
// whose bits make the status word.
enum ReadQuantity {
    // The numeric values are register positions: quantity q of the group's zone w lies at q *
    // groupSize + w. Inserting or moving a name shifts the registers behind it.
    Position,
    Availability, DoesNotCalibrate, CloseStopFault, ExtraPulsesFault, OpenStopFault, GeneralFault,
    CalibrationOn, EceCommStatus, DriftAlarm, NotCalibrated,
    Drifting, DriftingMin, DriftingMax, OpenLimit, OpenLimitMin, OpenLimitMax, DriftInAutoReset,
    Temperature, Voltage, VoltageMin,
    // Comes to 21, the factor in readAreaWords, and closes the last block.
    ReadQuantities
};

// First quantity of each read block, and the end.
const int kReadBlockStart[] = {Position, EceCommStatus, OpenLimitMax, ReadQuantities};

// The cast to a signed word comes before the division, so 0xFF38 gives -2.0 and not 653.36.
double Hundredths(uint16_t raw)
{
    return algo::vmath::Round(int16_t(raw) / 100.0, 2);
}

} // namespace

// Rounds up, so a partly filled group still gets a slave: 9 zones in groups of 8 give (9 + 7) / 8
// = 2.
int JModBusCommon::SlavesFor(int zones, int groupSize)
{
    return groupSize > 0 ? (zones + groupSize - 1) / groupSize : 0;
}

// The write limit is the tighter one, so passing it also keeps the reads within kMaxReadWords. The
// largest group is 15 zones (120 registers); 16 would need 128.
QString JModBusCommon::CountsProblem(int zones, int groupSize)
{
    // W1, R1 and R2 are the longest blocks: 8 registers per zone of a group.
    if (8 * groupSize > kMaxWriteWords)
        return QStringLiteral("a group size of %1 makes blocks of %2 registers, beyond the %3 that one Modbus "
                              "request writes (group size at most %4)")
            .arg(groupSize).arg(8 * groupSize).arg(kMaxWriteWords).arg(kMaxWriteWords / 8);
    // A group size of zero or less passes the check above, but yields 0 slaves and is refused
    // here.
    const int slaves = SlavesFor(zones, groupSize);
    if (slaves < 1 || slaves > kMaxSlaves)
        return QStringLiteral("%1 zones in groups of %2 need %3 slaves, a Modbus line addresses 1 to %4")
            .arg(zones).arg(groupSize).arg(slaves).arg(kMaxSlaves);
    return QString();
}

// For a group of 8 the blocks are 0..63, 64..120 and 121..130, together the 131 words of
// writeAreaWords. The extra word in the second block is parameter16; the third holds the beam
// positions and the two remaining slave parameters.
JModBusCommon::Block JModBusCommon::writeBlock(int block) const
{
    const int n = groupSize;
    switch (block) {
    case 0:
        return {0, 8 * n};
    case 1:
        return {8 * n, 7 * n + 1};
    default:
        return {15 * n + 1, n + 2};
    }
}

JModBusCommon::Block JModBusCommon::readBlock(int block) const
{
    const int n = groupSize;
    // The bound keeps both table lookups valid. For a group of 8 the blocks start at 0, 64 and 128
    // and hold 64, 64 and 40 registers.
    const int start = kReadBlockStart[qBound(0, block, 2)];
    return {start * n, (kReadBlockStart[qBound(0, block, 2) + 1] - start) * n};
}

// Negative values go out in two's complement: -1 becomes 0xFFFF. 2.5 rounds to 3, -2.5 to -2, and
// 70000 is held at 65535.
uint16_t JModBusCommon::Word(double value)
{
    return uint16_t(HeldWithin(std::floor(value + 0.5), kWordField, nullptr) & 0xFFFF);
}

uint16_t JModBusCommon::Word(int value)
{
    return uint16_t(qBound(kWordField.lowest, qint64(value), kWordField.highest) & 0xFFFF);
}

// The limits apply to the unscaled position, before offset and slope. With the default settings
// 50.5 becomes 5050, and 120 is first cut to 100 and becomes 10000.
double JModBusCommon::scaledSetpoint(double setpoint) const
{
    const double v = PositionLimits{positionMinimum, positionMaximum}.limited(setpoint);
    return std::floor((v + positionOffset) * positionSlope + 0.5);
}

// A slope of 400 turns position 100 into 40000, which is held at 32767; wrapped, the slave would
// read it as a negative position.
uint16_t JModBusCommon::setpointWord(double setpoint, bool *held) const
{
    return uint16_t(HeldWithin(scaledSetpoint(setpoint), kSetpointField, held) & 0xFFFF);
}

void JModBusCommon::packWriteBlock(int slave, int block, uint16_t *words) const
{
    const int n = groupSize;
    const int first = (slave - 1) * n;
    // Zero-filled so that places without a zone are sent as 0. With 10 zones in groups of 8, slave
    // 2 fills places 0 and 1 of each run and leaves 2 to 7.
    std::vector<uint16_t> area(size_t(writeAreaWords()), 0);
    // Fills one quantity's run; the callback receives the instance-wide zone index, not the place
    // in the group.
    auto run = [&](int quantity, auto word) {
        for (int w = 0; w < n && first + w < nbrZones; ++w)
            area[size_t(quantity * n + w)] = word(first + w);
    };
    auto ints = [](const JorvIntArray &a) { return [&a](int z) { return Word(a[z]); }; };
    auto hundredths = [](const JorvDoubleArray &a) { return [&a](int z) { return Word(a[z] * 100.0); }; };
    // The first argument is the run's place in the write area, so these numbers are the register
    // layout and must agree with writeBlock.
    run(0, [this](int z) { return setpointWord(setpoints[z]); });
    run(1, ints(resetFaults));
    run(2, ints(zeroDrift));
    run(3, ints(autoResetEnable));
    run(4, ints(autoResetManual));
    run(5, ints(extraPulsesFaultLimit));
    run(6, ints(openOrCloseStopLimit));
    run(7, ints(driftAlarmLimit));
    run(8, hundredths(openAlarmLimit));
    run(9, ints(startCalibration));
    run(10, ints(stopCalibration));
    run(11, ints(pulseControlEnable));
    run(12, hundredths(hysteresis));
    run(13, hundredths(motorSpeed));
    run(14, ints(pulsesFullStroke));
    const int s = slave - 1;
    // A single per-slave word sits between the zone runs, which moves the beam positions one
    // register on: for a group of 8, parameter16 is at 120 and the beams at 121..128.
    area[size_t(15 * n)] = Word(parameter16.value(s));
    for (int w = 0; w < n && first + w < nbrZones; ++w)
        area[size_t(15 * n + 1 + w)] = Word(beamPosition[first + w]);
    area[size_t(16 * n + 1)] = Word(parameter17.value(s));
    area[size_t(16 * n + 2)] = Word(parameter18.value(s));
    const Block b = writeBlock(block);
    // The caller's buffer must hold at least b.count words.
    std::copy(area.begin() + b.offset, area.begin() + b.offset + b.count, words);
}

void JModBusCommon::unpackReadBlock(int slave, int block, const uint16_t *words)
{
    const int n = groupSize;
    const int first = (slave - 1) * n;
    const int from = kReadBlockStart[qBound(0, block, 2)];
    const int to = kReadBlockStart[qBound(0, block, 2) + 1];
    // These three tables are indexed by distance from the first quantity of their kind, so their
    // order must follow ReadQuantity.
    JorvIntArray *const flags[] = {&availability, &doesNotCalibrate, &closeStopFault, &extraPulsesFault,
                                   &openStopFault, &generalFault, &calibrationOn, &eceCommStatus, &driftAlarm,
                                   &notCalibrated};
    JorvIntArray *const signedCounts[] = {&driftingMin, &driftingMax, &openLimit, &openLimitMin, &openLimitMax,
                                          &driftInAutoReset};
    JorvDoubleArray *const boards[] = {&temperature, &voltage, &voltageMin};
    for (int q = from; q < to; ++q) {
        for (int w = 0; w < n && first + w < nbrZones; ++w) {
            const int z = first + w;
            // The buffer starts at the block's first quantity, hence q - from. DriftAlarm for
            // place 2 in a group of 8 is word (9 - 8) * 8 + 2 = 10 of the second block.
            const uint16_t raw = words[(q - from) * n + w];
            // The branches test only upper bounds and depend on this order. The position reverses
            // scaledSetpoint: 5050 at slope 100 and offset 0 gives 50.5.
            if (q == Position) {
                // A slope near zero is never left by its handler; the feedback stays then.
                if (std::fabs(positionSlope) > 1e-6)
                    positions[z] = algo::vmath::Round(int16_t(raw) / positionSlope - positionOffset, 2);
            } else if (q <= NotCalibrated) {
                (*flags[q - Availability])[z] = raw;
                const int bit = 1 << (q - Availability);
                // Changes only this flag's bit, because the others may come from a different
                // block.
                statusBits[z] = raw != 0 ? statusBits[z] | bit : statusBits[z] & ~bit;
            } else if (q == Drifting) {
                drifting[z] = raw;
            } else if (q <= DriftInAutoReset) {
                (*signedCounts[q - DriftingMin])[z] = int16_t(raw);
            } else {
                (*boards[q - Temperature])[z] = Hundredths(raw);
            }
        }
    }
}

// Discards the setpoints, parameters and feedback held so far, even if the count is unchanged.
void JModBusCommon::SetNbrZones(int zones)
{
    nbrZones = zones;
    ResetArray(setpoints, zones, 0.0);
    ResetArray(commands, zones, 10);
    // The one-shot requests start at 0, the value publishOneShots returns them to after a write
    // cycle.
    ResetArray(resetFaults, zones, 0);
    ResetArray(zeroDrift, zones, 0);
    ResetArray(autoResetEnable, zones, 1);
    ResetArray(autoResetManual, zones, 0);
    ResetArray(extraPulsesFaultLimit, zones, 4);
    ResetArray(openOrCloseStopLimit, zones, 2000);
    ResetArray(driftAlarmLimit, zones, 5);
    ResetArray(openAlarmLimit, zones, 95.0);
    ResetArray(startCalibration, zones, 0);
    ResetArray(stopCalibration, zones, 0);
    ResetArray(pulseControlEnable, zones, 1);
    ResetArray(hysteresis, zones, 0.9);
    ResetArray(motorSpeed, zones, 2.0);
    ResetArray(pulsesFullStroke, zones, 300);
    ResetArray(beamPosition, zones, 1);
    // Sized by nbrSlaves, which this method does not derive from the zones.
    ResetArray(parameter16, nbrSlaves, 0);
    ResetArray(parameter17, nbrSlaves, 50);
    ResetArray(parameter18, nbrSlaves, 100);
    ResetArray(positions, zones, 0.0);
    ResetArray(status, zones, 0);
    ResetArray(statusBits, zones, 0);
    for (JorvIntArray *a : {&availability, &doesNotCalibrate, &closeStopFault, &extraPulsesFault, &openStopFault,
                            &generalFault, &calibrationOn, &eceCommStatus, &driftAlarm, &notCalibrated, &drifting,
                            &driftingMin, &driftingMax, &driftInAutoReset})
        ResetArray(*a, zones, 0);
    ResetArray(openLimit, zones, 300);
    ResetArray(openLimitMin, zones, 300);
    ResetArray(openLimitMax, zones, 300);
    ResetArray(temperature, zones, 35.0);
    ResetArray(voltage, zones, 24.0);
    ResetArray(voltageMin, zones, 23.5);
    // Allocated on the first call; later calls find the right size and keep the contents.
    if (alarmData.size() != kAlarmWords)
        ResetArray(alarmData, kAlarmWords, 0);
}

} // namespace jvl
