#ifndef JVL_VOITHLVM6_COMMON_H
#define JVL_VOITHLVM6_COMMON_H

#include <jorvlib/driverarrays.h>

#include <jorvcore/base/jorvstringarray.h>

namespace jvl {
namespace voithlvm6 {

// The settings and per-zone arrays of an LVM-6 instance that its sequencer, reply parser
// and tag handlers share. SetNbrZones sizes and resets every per-zone array (earlier values
// are not kept), then ZoneArraysResized lets the instance size its own.
class VoithLVM6Common
{
public:
    VoithLVM6Common();
    virtual ~VoithLVM6Common();

    // Statuses start at 2 (OK) when simulating, else 9 (no response); commands at 26
    // (read the actuator status).
    void SetNbrZones(int zones);

    int actuatorSystem = 6;  // the LVM-6 type
    int nbrZones = 10;
    int zonesPerBox = 8;
    int statusReplies = 0;          // this cycle, published as ".Act.NbrZones"
    int previousStatusReplies = 0;
    int runningStatusReplies = 0;
    int nbrBoxes = 0;
    int nbrSwitches = 0;
    JorvIntArray addressTable;      // ".Setup.AddressTable"
    JorvIntArray zoneTable;         // its reverse
    bool autoEnable = true;
    bool simulation = true;
    double positionSlope = 100.0;
    double positionOffset = 0.0;
    double positionDeadBand = 0.1;
    double positionDeltaMax = 10.0;
    int positionRetries = 5;
    JorvDoubleArray setpoints;      // ".Set.Position"
    JorvDoubleArray writePositions; // ".Set.WritePosition"
    JorvStringArray writeParameters;
    JorvIntArray commands;          // ".Set.Command"
    JorvIntArray alarmData;         // ".AlarmData", 1801 words
    JorvBoolArray disableFlags;     // ".Mode.ActuatorDisable"
    JorvDoubleArray feedback;       // ".Act.Position"
    JorvIntArray statuses;          // ".Act.Status"
    JorvDoubleArray temperatures;   // ".Act.Temperature"
    JorvDoubleArray rawPositions;   // ".Act.RawPosition"

protected:
    // The instance's own per-zone and per-box arrays; called at the end of SetNbrZones.
    virtual void ZoneArraysResized() {}
};

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_COMMON_H
