#ifndef JVL_WATERSPRAYDATA_H
#define JVL_WATERSPRAYDATA_H

// The working copies of a water-spray instance: the counts of the beam, its scalar setup
// values, its per-zone arrays, the beam's feed-line figures and the coupler's module lists
// and images. Plain data in the instance's thread.

#include <jorvlib/driverarrays.h>
#include <jorvlib/ek9000images.h>

#include <jorvcore/base/jorvstringarray.h>

#include <QtCore/QtGlobal>

namespace jvl {

struct WaterSprayCounts
{
    int actuatorSystem = 27;
    int nbrZones = 8;
    int zoneGroupSize = 8;
    int nbrDIModules = 1;
    int nbrDIChannels = 8;
    int nbrDOModules = 0;
    int nbrDOChannels = 8;
    int nbrAIModules = 0;
    int nbrAIChannels = 8;
    int nbrAOModules = 0;
    int nbrAOChannels = 2;
    int nbrPWMChannels = 2;
    int nbrZoneAIChannels = 8;

    // One PWM channel and one pressure channel per zone.
    int zoneGroups() const { return CeilDiv(nbrZones, zoneGroupSize); }
    int pwmModules() const { return CeilDiv(nbrZones, nbrPWMChannels); }
    int zoneAIModules() const { return CeilDiv(nbrZones, nbrZoneAIChannels); }
    // Analog input channels: the beam-wide ones first, then the zones' sensors.
    int generalAIChannels() const { return nbrAIModules * nbrAIChannels; }
    int analogChannels() const { return generalAIChannels() + zoneAIModules() * nbrZoneAIChannels; }
    int analogOutputs() const { return nbrAOModules * nbrAOChannels; }

    static int CeilDiv(int n, int d) { return d > 0 ? (n + d - 1) / d : 0; }
};

struct WaterSpraySetup
{
    bool simulationMode = false;
    double positionSlope = 98.301;  // raw = position x slope + offset
    double positionOffset = 13106.8;
    double positionMinimum = 0.0;    // %
    double positionMaximum = 100.0;  // %
    double positionDeadBand = 0.2;
    double positionDeltaMax = 10.0;
    quint32 interlockEnableMask = 0x01;
    quint32 interlockPolarityMask = 0x00;
    double pressureSlope = 3276.7;  // bar = (raw - offset) / slope
    double pressureOffset = 0.0;
    double pressureMinimum = 0.0;   // bar
    double pressureMaximum = 10.0;  // bar
    double usablePercentage = 75.0;
    double waterFlowSlope = 327.67;
    double waterFlowOffset = 0.0;
    double flowControlGain = 0.3;   // below 0.1: open loop
};

// The beam's feed line and its state.
struct WaterSprayBeam
{
    int beamOperational = 0;
    int systemRetracted = 1;
    double feedingPressure = 5.0;  // bar
    double usablePressure = 3.75;  // bar
    double counterPressure = 1.0;  // bar
    double maximumFlow = 500.0;    // ml/min per zone
    double totalWaterFlow = 2000.0;
    double zoneWaterFlow = 250.0;
};

struct WaterSprayZones
{
    static constexpr int kReadActuatorPosition = 10;
    static constexpr int kOk = 2;
    static constexpr int kError = 3;
    static constexpr int kNoResponse = 9;
    static constexpr int kOpenCircuit = 14;
    static constexpr int kShortCircuit = 15;
    static constexpr int kFailed = 0x2;         // status bit: link down
    static constexpr int kPositionError = 0x4;  // status bit: output at its travel limit
    static constexpr int kOtherError = 0x8;     // status bit: sensor in error

    JorvDoubleArray position;  // set-points, %
    JorvIntArray command;
    JorvBoolArray disabled;
    JorvDoubleArray actPosition;
    JorvDoubleArray actPressure;
    JorvDoubleArray calculatedFlow;
    JorvIntArray status;
    JorvIntArray statusBits;

    void Reset(int nbrZones);
};

struct WaterSprayCoupler
{
    static constexpr int kModuleRows = 10;
    static constexpr int kModuleColumns = ek9000::kModuleColumns;
    static constexpr int kBusRows = ek9000::kBusRows;
    static constexpr int kBusRefColumns = 2;
    static constexpr int kBusActColumns = ek9000::kBusActColumns;
    static constexpr int kAddressColumns = 4;  // PWM module, channel, pressure module, channel
    static constexpr quint16 kChannelError = 0x40;
    static constexpr quint16 kUnderRange = 0x1;
    static constexpr quint16 kOverRange = 0x2;

    JorvIntArray addressTable;
    JorvIntArray moduleList;
    JorvStringArray moduleNames;
    JorvIntArray busConfigRef;
    JorvIntArray busConfigAct;
    int inputWords = 0;
    int outputWords = 0;

    JorvWordArray digitalInputs;
    JorvWordArray digitalOutputs;
    JorvWordArray pwmOutputs;
    JorvWordArray analogInputs;  // general channels, then one per zone
    JorvWordArray analogStatus;
    JorvWordArray analogOutputs;

    void Reset(const WaterSprayCounts &counts);
    ek9000::Images Images();
};

} // namespace jvl

#endif // JVL_WATERSPRAYDATA_H
