/*
 * Sizes the per-zone arrays and the coupler's images from the beam's counts, fills them with start
 * values and hands the images out as one set of pointers, so both Resets must run before anything
 * indexes them.
 */
#include "waterspraydata.h"

namespace jvl {

void WaterSprayZones::Reset(int n)
{
    ResetArray(position, n, 0.0);
    ResetArray(command, n, kReadActuatorPosition);
    ResetArray(disabled, n, false);
    ResetArray(actPosition, n, 0.0);
    ResetArray(actPressure, n, 0.0);
    ResetArray(calculatedFlow, n, 0.0);
    ResetArray(status, n, kNoResponse);
    ResetArray(statusBits, n, 0);
}

void WaterSprayCoupler::Reset(const WaterSprayCounts &c)
{
    ResetArray(addressTable, kAddressColumns * c.nbrZones, 0);
    ResetArray(moduleList, kModuleRows * kModuleColumns, 0);
    ResetArray(moduleNames, kModuleRows, QString());
    ResetArray(busConfigRef, kBusRows * kBusRefColumns, 0);
    ResetArray(busConfigAct, kBusRows * kBusActColumns, 0);
    // One word is kept even with no digital module, because StartSimulation and the heartbeat
    // write word 0.
    ResetArray(digitalInputs, qMax(1, c.nbrDIModules), quint16(0));
    ResetArray(digitalOutputs, qMax(1, c.nbrDOModules), quint16(0));
    // Whole modules are counted: 7 zones on 2-channel modules take 4 modules, so 8 words.
    ResetArray(pwmOutputs, c.nbrPWMChannels * c.pwmModules(), quint16(0));
    ResetArray(analogInputs, c.analogChannels(), quint16(0));
    ResetArray(analogStatus, c.analogChannels(), quint16(0));
    ResetArray(analogOutputs, qMax(1, c.analogOutputs()), quint16(0));
}

// The pointers lead into this object, so the result must not outlive it.
ek9000::Images WaterSprayCoupler::Images()
{
    ek9000::Images images;
    images.digitalInputs = &digitalInputs;
    images.digitalOutputs = &digitalOutputs;
    images.pwmOutputs = &pwmOutputs;
    images.analogInputs = &analogInputs;
    images.analogStatus = &analogStatus;
    images.analogOutputs = &analogOutputs;
    return images;
}

} // namespace jvl
