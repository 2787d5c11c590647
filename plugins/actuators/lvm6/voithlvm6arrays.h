#ifndef JVL_VOITHLVM6_ARRAYS_H
#define JVL_VOITHLVM6_ARRAYS_H

// The instance's own settings and working arrays beside the common record: scalar setup
// values the setup tags start from, and the per-zone and per-box arrays that the
// sequencer, the reply parser and the tags share.

#include <jorvlib/driverarrays.h>

#include <jorvcore/base/jorvstringarray.h>

#include <QtCore/QString>

namespace jvl {
namespace voithlvm6 {

struct Lvm6Settings
{
    double positionMinimum = 0.0;
    double positionMaximum = 100.0;
    QString firmwareFileName = QStringLiteral("firmware.bin");
    QString productionCodeList;
    bool snmpPortDetection = false;
    bool disableWritePosition = false;
    bool distanceCheck = false;
    bool bendingCheck = false;
    bool absoluteMeasurement = false;
    double commonLvdtSlope = 1.56;
    double positionStepMax = 3.0;
    bool eStop = false;
    double highTempHysteresis = 0.1;
    int operationMode = 1;
    int currentSenseCycles = 10;
    int supplyFrequency = 50;
    int heatingUpTime = 10;
    int timeConstant = 600;
    int resetWord = 2;       // the value of command 27's block; the sequencer sets it
    int sequencerStep = 6;   // idle
};

// Sized by Reset to the zone and box counts, every element its fill value.
struct Lvm6ZoneArrays
{
    void Reset(int zones, int boxes);

    JorvBoolArray rebootSeen;
    JorvBoolArray lastDisable;
    JorvDoubleArray lastSetpoint;
    // A zone's position read from its actuator since the start (set by the reply parser).
    JorvBoolArray positionRead;
    // A zone's set-point is one to send: stored in the instance database, or taken over from
    // the zone's first position read where none was stored. No set-point or move reaches a
    // zone before.
    JorvBoolArray setpointKnown;
    JorvDoubleArray laggingMax;
    JorvBoolArray useEncoder;
    JorvIntArray speed;
    JorvIntArray initSpeed;
    JorvDoubleArray motorCurrent;
    JorvDoubleArray lastMotorCurrent;
    JorvDoubleArray temperatureLimit;
    JorvBoolArray lvdtMode;
    JorvDoubleArray differenceMax;
    JorvIntArray rotationRange;
    JorvIntArray triggerDelay;
    JorvBoolArray calibrationSelect;
    JorvUIntArray statusBits;
    JorvIntArray previousStatus;
    JorvIntArray initStatus;
    JorvDoubleArray actLaggingMax;
    JorvBoolArray encoderUsed;
    JorvIntArray actSpeed;
    JorvDoubleArray currentPhase1;
    JorvDoubleArray currentPhase2;
    JorvDoubleArray voltage;
    JorvStringArray versionRom;
    JorvStringArray versionRam;
    JorvStringArray productionCode;
    JorvStringArray serialNumber;
    JorvDoubleArray positionOffsLow;
    JorvDoubleArray positionOffsHigh;
    JorvDoubleArray positionOffsBlock;
    JorvDoubleArray actTemperatureLimit;
    JorvDoubleArray adConverterSlope;
    JorvDoubleArray adConverterOffset;
    JorvIntArray actuatorNumber;
    JorvDoubleArray lvdtPosition;
    JorvDoubleArray lvdtRawPosition;
    JorvDoubleArray lvdtOffset;
    JorvDoubleArray lvdtSlope;
    JorvDoubleArray lvdtSetup;
    JorvIntArray actRotationRange;
    JorvIntArray actTriggerDelay;
    JorvDoubleArray waveRatio;
    JorvIntArray actSupplyFrequency;
    // per box
    JorvIntArray boxStatus;
    JorvStringArray boxVersion;
    JorvIntArray boxSerialNumber;
    JorvStringArray boxType;
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_ARRAYS_H
