#include "voithlvm6arrays.h"

#include "voithlvm6common.h"

namespace jvl {
namespace voithlvm6 {

void Lvm6ZoneArrays::Reset(int zones, int boxes)
{
    const QString noVersion = QStringLiteral("?.??");
    ResetArray(rebootSeen, zones, true);
    ResetArray(lastDisable, zones, false);
    ResetArray(lastSetpoint, zones, 0.0);
    ResetArray(positionRead, zones, false);
    ResetArray(setpointKnown, zones, false);
    ResetArray(laggingMax, zones, 0.1);
    ResetArray(useEncoder, zones, true);
    ResetArray(speed, zones, 200);
    ResetArray(initSpeed, zones, 200);
    ResetArray(motorCurrent, zones, 100.0);
    ResetArray(lastMotorCurrent, zones, 100.0);
    ResetArray(temperatureLimit, zones, 55.0);
    ResetArray(lvdtMode, zones, true);
    ResetArray(differenceMax, zones, 1.0);
    ResetArray(rotationRange, zones, 0);
    ResetArray(triggerDelay, zones, 0);
    ResetArray(calibrationSelect, zones, false);
    ResetArray(statusBits, zones, 0u);
    ResetArray(previousStatus, zones, 9);
    ResetArray(initStatus, zones, 0);
    ResetArray(actLaggingMax, zones, 0.1);
    ResetArray(encoderUsed, zones, true);
    ResetArray(actSpeed, zones, 200);
    for (JorvDoubleArray *a : {&currentPhase1, &currentPhase2, &voltage, &positionOffsLow, &positionOffsHigh,
                               &positionOffsBlock, &actTemperatureLimit, &adConverterSlope, &adConverterOffset,
                               &lvdtPosition, &lvdtRawPosition, &lvdtOffset, &lvdtSlope, &lvdtSetup, &waveRatio})
        ResetArray(*a, zones, 0.0);
    ResetArray(versionRom, zones, noVersion);
    ResetArray(versionRam, zones, noVersion);
    ResetArray(productionCode, zones, QStringLiteral("????????"));
    ResetArray(serialNumber, zones, QString());
    for (JorvIntArray *a : {&actuatorNumber, &actRotationRange, &actTriggerDelay, &actSupplyFrequency})
        ResetArray(*a, zones, 0);
    ResetArray(boxStatus, boxes, 0);
    ResetArray(boxVersion, boxes, noVersion);
    ResetArray(boxSerialNumber, boxes, 0);
    ResetArray(boxType, boxes, QString());
}

} // namespace voithlvm6
} // namespace jvl
