/*
 * Gives an instance's shared arrays their size and starting values: the alarm block once at
 * construction, the per-zone arrays on each SetNbrZones call.
 */
#include "voithlvm6common.h"

#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {
namespace voithlvm6 {

VoithLVM6Common::VoithLVM6Common()
{
    ResetArray(alarmData, Lvm6AlarmLayout.size, 0);
}

VoithLVM6Common::~VoithLVM6Common() = default;

void VoithLVM6Common::SetNbrZones(int zones)
{
    nbrZones = zones;
    ResetArray(setpoints, zones, 0.0);
    ResetArray(writePositions, zones, 0.0);
    ResetArray(writeParameters, zones, QString());
    ResetArray(commands, zones, int(ActuatorCommand::ReadActuatorStatus));
    ResetArray(disableFlags, zones, false);
    ResetArray(feedback, zones, 0.0);
    ResetArray(temperatures, zones, 0.0);
    ResetArray(rawPositions, zones, 0.0);
    ResetArray(statuses, zones, int(simulation ? ActuatorStatus::Ok : ActuatorStatus::NoResponse));
    // Comes last so that an override finds the new nbrZones and the resized arrays.
    ZoneArraysResized();
}

} // namespace voithlvm6
} // namespace jvl
