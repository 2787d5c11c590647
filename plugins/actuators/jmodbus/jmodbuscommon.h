#ifndef JVL_JMODBUSCOMMON_H
#define JVL_JMODBUSCOMMON_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QString>
#include <QtCore/QVector>

#include <cstdint>

namespace jvl {

// The working copy of a Modbus steambox instance: counts, scaling, the per-zone setpoints
// and parameters sent to the slaves, the per-slave parameters and the per-zone feedback
// read from them. The tags' handlers write it, the poll cycle reads and fills it; all of
// them run in the instance's thread.
//
// Slave s (1 .. slaves) serves the zones (s - 1) x groupSize + w, w = 0 .. groupSize - 1.
// Each slave holds one write area of holding registers from 999 (three blocks) and one read
// area from 1999 (three blocks); every per-zone quantity is a run of groupSize registers.
struct JModBusCommon
{
    // A Modbus request writes at most 123 and reads at most 125 registers; serial slave
    // addresses run from 1 to 247.
    static constexpr int kMaxWriteWords = 123;
    static constexpr int kMaxReadWords = 125;
    static constexpr int kMaxSlaves = 247;
    static constexpr int kMaxZones = 496;
    static constexpr int kMaxGroupSize = 32;
    static constexpr int kAlarmWords = 600;
    static constexpr int kWriteBase = 999;
    static constexpr int kReadBase = 1999;
    // Zero-based registers of one block, relative to its area's base.
    struct Block
    {
        int offset;
        int count;
    };

    int actuatorSystem = 40;
    int nbrZones = 8;
    int nbrSlaves = 1;
    int groupSize = 8;
    JorvIntArray addressTable;
    bool simulationMode = false;
    double positionSlope = 100.0;
    double positionOffset = 0.0;
    double positionMinimum = 0.0;
    double positionMaximum = 100.0;
    double positionDeadBand = 0.5;

    // Per zone, sent.
    JorvDoubleArray setpoints;
    JorvIntArray commands;
    JorvIntArray resetFaults;
    JorvIntArray zeroDrift;
    JorvIntArray autoResetEnable;
    JorvIntArray autoResetManual;
    JorvIntArray extraPulsesFaultLimit;
    JorvIntArray openOrCloseStopLimit;
    JorvIntArray driftAlarmLimit;
    JorvDoubleArray openAlarmLimit;
    JorvIntArray startCalibration;
    JorvIntArray stopCalibration;
    JorvIntArray pulseControlEnable;
    JorvDoubleArray hysteresis;
    JorvDoubleArray motorSpeed;
    JorvIntArray pulsesFullStroke;
    JorvIntArray beamPosition;
    // Per slave, sent.
    JorvIntArray parameter16;
    JorvIntArray parameter17;
    JorvIntArray parameter18;
    JorvIntArray alarmData;

    // Per zone, read.
    JorvDoubleArray positions;
    JorvIntArray status;
    JorvIntArray statusBits;
    JorvIntArray availability;
    JorvIntArray doesNotCalibrate;
    JorvIntArray closeStopFault;
    JorvIntArray extraPulsesFault;
    JorvIntArray openStopFault;
    JorvIntArray generalFault;
    JorvIntArray calibrationOn;
    JorvIntArray eceCommStatus;
    JorvIntArray driftAlarm;
    JorvIntArray notCalibrated;
    JorvIntArray drifting;
    JorvIntArray driftingMin;
    JorvIntArray driftingMax;
    JorvIntArray openLimit;
    JorvIntArray openLimitMin;
    JorvIntArray openLimitMax;
    JorvIntArray driftInAutoReset;
    JorvDoubleArray temperature;
    JorvDoubleArray voltage;
    JorvDoubleArray voltageMin;

    int pollCycle = 10000;    // ms
    int linkTimeout = 10000;  // ms, the reconnect interval

    // Slaves needed for the zones, (zones + groupSize - 1) / groupSize; 0 for a group
    // size below 1.
    static int SlavesFor(int zones, int groupSize);
    // Why the counts cannot be served (blocks beyond one request, more slaves than a
    // line addresses), empty when they can.
    static QString CountsProblem(int zones, int groupSize);

    // Blocks 0..2 of the write area (from 999) and of the read area (from 1999).
    Block writeBlock(int block) const;
    Block readBlock(int block) const;
    int writeAreaWords() const { return 16 * groupSize + 3; }
    int readAreaWords() const { return 21 * groupSize; }

    // The words of one write block of a slave (1-based), the block's count of them.
    // Positions beyond the last zone are 0. Every value is held within what its register
    // carries: the setpoint is limited to the position range before it is scaled, then to
    // a signed word; other values to -32768 .. 65535, never wrapped.
    void packWriteBlock(int slave, int block, uint16_t *words) const;
    // Takes one read block of a slave into the per-zone feedback and status bits; zones
    // beyond the last one are skipped.
    void unpackReadBlock(int slave, int block, const uint16_t *words);

    // What a register word carries: the slaves read it signed or unsigned.
    static inline const elements::WireField kWordField = elements::WireField::Numbers(-32768, 65535);
    // Rounded to the nearest integer, halves upward, held within a register word.
    static uint16_t Word(double value);
    static uint16_t Word(int value);
    // The position setpoint's register word; *held tells whether the scaled setpoint lay
    // beyond the signed word (the scaling settings put it there) and was held at its end.
    uint16_t setpointWord(double setpoint, bool *held = nullptr) const;
    // Read back as a signed word: the setpoint stays within one.
    static inline const elements::WireField kSetpointField = elements::WireField::Signed(16);
    // The setpoint scaled and rounded, before it is held within the word.
    double scaledSetpoint(double setpoint) const;

    // Sizes every per-zone array to the zone count and every per-slave array to the slave
    // count, with their initial values; the address table and the alarm data stay.
    void SetNbrZones(int zones);
};

} // namespace jvl

#endif // JVL_JMODBUSCOMMON_H
