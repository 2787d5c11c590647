#ifndef JVL_SOLIDSSPRAYARRAYS_H
#define JVL_SOLIDSSPRAYARRAYS_H

// The working copies of a solids-spray instance: the counts of the beam, its scalar setup
// values, its per-zone arrays and the coupler's module lists and I/O images. Plain data in
// the instance's thread; the tag handlers write them, the poll cycle reads them.

#include <jorvlib/driverarrays.h>

#include <jorvcore/base/jorvstringarray.h>

#include <QtCore/QtGlobal>

namespace jvl {

// The counts that shape a solids-spray beam and its coupler's module layout, as stored in
// the instance's setup tags, and the counts derived from them.
struct SolidsSprayCounts
{
    int actuatorSystem = 28;
    int nbrZones = 2;
    int feedGroupSize = 4;
    int zoneGroupSize = 2;
    int nbrDIModules = 0;
    int nbrDIChannels = 8;
    int nbrDOModules = 0;
    int nbrDOChannels = 8;
    int nbrAIModules = 0;
    int nbrAIChannels = 8;
    int nbrAOModules = 0;
    int nbrAOChannels = 2;
    int nbrPWMModules = 0;
    int nbrPWMChannels = 2;
    int nbrZoneAIChannels = 8;

    // Derived: every zone has three air channels on PWM outputs and four analog inputs.
    int feedGroups() const { return CeilDiv(nbrZones, feedGroupSize); }
    int zoneGroups() const { return CeilDiv(nbrZones, zoneGroupSize); }
    int zonePWMModules() const { return CeilDiv(3 * nbrZones, nbrPWMChannels); }
    int zoneAIModules() const { return CeilDiv(4 * nbrZones, nbrZoneAIChannels); }
    // Analog input channels: the beam-wide ones first, then those of the zones.
    int generalAIChannels() const { return nbrAIModules * nbrAIChannels; }
    int analogChannels() const { return generalAIChannels() + zoneAIModules() * nbrZoneAIChannels; }

    // At least 1; the divisors are counts kept at 1 or more by their tags.
    static int CeilDiv(int n, int d) { return qMax(1, d > 0 ? (n + d - 1) / d : 1); }
};

// The scalar setup values, each the working copy of its ".Setup." tag.
struct SolidsSpraySetup
{
    bool simulationMode = false;
    double positionMinimum = 0.0;      // %
    double positionMaximum = 100.0;    // %
    double positionSlope = 98.301;     // raw = position x slope + offset
    double positionOffset = 13107.0;
    double positionDeadBand = 0.2;
    double positionDeltaMax = 10.0;
    quint32 interlockEnableMask = 0x40;
    quint32 interlockPolarityMask = 0;
    double pressureMinimum = 0.0;      // bar
    double pressureMaximum = 10.0;     // bar
    double pressureSlope = 3276.7;     // bar = (raw - offset) / slope
    double pressureOffset = 0.0;
    double pressureDiffMaximum = 0.5;  // bar, where the maximum flows are taken
    double solidsFlowMinimum = 0.0;
    double solidsFlowMaximum = 200.0;
    double solidsWeightSlope = 0.001;
    double solidsWeightGain = 0.3;
    bool solidsWeightControl = false;
    double flowControlGain = 0.03;     // below 0.01: no flow control
    double highVoltagePulseWidth = 50.0;  // %, 0: no high voltage
};

// The beam's switched signals, its state and the calibrations' state.
struct SolidsSprayBeam
{
    static constexpr double kDefaultFeedingPressure = 6.0;  // bar

    bool feedingValve = true;
    bool highVoltage = true;
    bool fluidizationValve = false;
    bool fluidizationShaker = false;
    bool systemStandby = false;
    int systemEnable = 0;
    bool systemRunning = false;
    int systemRetracted = 1;
    double machineSpeed = 400.0;
    double sheetWidth = 3000.0;
    double feedingPressure = kDefaultFeedingPressure;  // bar

    bool pressureCalibration = false;    // requested
    bool pressureRest = false;           // requested or retracted
    bool pressureRestBefore = false;     // in the previous cycle
    bool solidsFlowCalibration = false;
    bool solidsFlowCalibrationBefore = false;
    double solidsFlowSampleTime = 0.0;   // s
};

// Per zone (N), per air channel (3 x N: channel k of zone z at 3z + k) or per feed group.
struct SolidsSprayZones
{
    static constexpr int kReadActuatorPosition = 10;
    static constexpr double kDefaultSolidsFlowSlope = 163.835;
    static constexpr int kNoResponse = 9;
    static constexpr int kZoneFailed = 0x2;  // status bit

    // Set-points and modes (".Set.", ".Mode." tags).
    JorvIntArray command;
    JorvDoubleArray percentage;
    JorvDoubleArray pressure;           // 3N
    JorvDoubleArray feedingOffset;      // per feed group
    JorvDoubleArray pressureOffset;     // 3N
    JorvDoubleArray airFlow;            // 3N
    JorvDoubleArray combinedAirFlows;
    JorvDoubleArray atomizingAirFlow;
    JorvDoubleArray solidsFlowSlope;
    JorvDoubleArray solidsFlowSlopeAtStart;  // when a solids flow calibration began
    JorvDoubleArray solidsFlowOffset;
    JorvDoubleArray solidsWeight;
    JorvBoolArray zoneDisabled;
    JorvBoolArray controlDisabled;
    // Actual data (".Act." tags).
    JorvDoubleArray actPercentage;
    JorvDoubleArray actPressure;        // 3N
    JorvDoubleArray actPressureDiff;    // 3N
    JorvDoubleArray actAirFlow;         // 3N
    JorvBoolArray flowKnown;            // 3N: the air flow was measured in the last cycle
    JorvDoubleArray actSolidsAirFlow;
    JorvDoubleArray actDosageAirFlow;
    JorvDoubleArray actCombinedAirFlow;
    JorvDoubleArray actAtomizingAirFlow;
    JorvDoubleArray actSolidsFlow;
    JorvDoubleArray actAccumulatedMass;
    JorvDoubleArray actMeasuredMass;
    JorvDoubleArray actSolidsWeight;
    JorvIntArray status;
    JorvIntArray statusBits;

    // Sizes every array for the counts and fills it with its start value.
    void Reset(const SolidsSprayCounts &counts);
};

// The coupler: its module list, the reference and actual bus configuration, the image
// sizes and the I/O images, and what the instance derives per feed group and channel.
struct SolidsSprayCoupler
{
    static constexpr int kModuleRows = 10;
    static constexpr int kModuleColumns = 4;  // part number, class, input words, output words
    static constexpr int kBusRows = 256;
    static constexpr int kBusRefColumns = 2;  // type (module list row + 1), enable
    static constexpr int kBusActColumns = 6;  // type, class, input address, input words, output address, output words
    static constexpr int kImageWords = 2048;  // the most words of either image exchanged
    static constexpr quint16 kChannelInvalid = 0x40;  // analog status: the channel is faulty
    static constexpr double kFullPulse = 32767.0;     // PWM word of 100 % pulse width

    // Per zone 7 (module, channel) pairs: the PWM outputs of air channels 1 to 3, their
    // pressure inputs and the solids-flow input; modules counted on the bus from 1 (the
    // coupler). Held and published only.
    static constexpr int kAddressColumns = 14;
    JorvIntArray addressTable;
    JorvIntArray moduleList;
    JorvStringArray moduleNames;
    JorvIntArray busConfigRef;
    JorvIntArray busConfigAct;
    int inputWords = 0;
    int outputWords = 0;

    JorvDoubleArray feedingPressures;  // per feed group, bar
    JorvDoubleArray maximumFlows;      // air channels 1 to 3, l/min
    JorvBoolArray feedingMeasured;     // per feed group: its own sensor gave the pressure

    JorvWordArray digitalInputs;
    JorvWordArray digitalOutputs;
    JorvWordArray pwmOutputs;     // general channels, then 3 per zone
    JorvWordArray analogInputs;   // general channels, then 4 per zone
    JorvWordArray analogStatus;
    JorvDoubleArray analogFiltered;
    JorvWordArray analogOutputs;

    // Sizes every array for the counts, all zero (empty texts; feeding pressures 6 bar).
    // Table sizes are fixed: module list 10 rows, bus configurations 256 rows.
    void Reset(const SolidsSprayCounts &counts);
};

} // namespace jvl

#endif // JVL_SOLIDSSPRAYARRAYS_H
