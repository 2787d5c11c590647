#ifndef JVL_IBSG4SBXCOMMON_H
#define JVL_IBSG4SBXCOMMON_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace jvl {

// The working copy of an Interbus steambox instance: the counts and settings its tags hold,
// the per-zone state and the three I/O images. The tags' handlers write it, the group
// sequencers and the driver callbacks read and change it; all of them run in the instance's
// thread.
//
// Each zone group has one I/P converter (analog output word g) and up to zoneGroupSize
// zones, each with a solenoid valve (bit channel 0..15 of digital output word module).
struct IbsG4SbxCommon
{
    static constexpr int kModuleRows = 20;
    static constexpr unsigned short kNoOutput = 0xFFFF;

    virtual ~IbsG4SbxCommon();

    // Counts, taken at start only.
    int actuatorSystem = 17;
    int nbrZones = 10;
    int nbrDIModules = 1;
    int nbrDOModules = 2;
    int nbrDOChannels = 16;
    int nbrAOModules = 1;
    int nbrAOChannels = 4;
    int nbrZoneGroups = 1;
    int zoneGroupSize = 16;

    // Setup.
    JorvIntArray addressTable;  // 3 per zone: I/P converter (group), module (DO word), channel (bit)
    // Positions of the address table with no entry in force: all of them until the stored
    // table is read, then those whose stored entry was no whole number, held as -1 (and named
    // when they were read).
    QSet<int> unreadableAddresses;
    bool simulationMode = false;
    double positionSlope = 327.67;
    double positionOffset = 0.0;
    double positionMinimum = 0.0;
    double positionMaximum = 100.0;
    double positionDeadBand = 0.1;
    double positionDeltaDelay = 0.0;  // ms of extra settle per full position span
    unsigned short interlockEnableMask = 0;
    int solenoidValveOpenDelay = 100;   // ms
    int solenoidValveCloseDelay = 100;  // ms
    int ipConverterSettleDelay = 300;   // ms
    int steamValveSettleDelay = 1000;   // ms

    // Per zone.
    JorvDoubleArray setpoints;  // percent
    JorvIntArray commands;
    JorvBoolArray disabled;
    JorvDoubleArray positions;  // percent
    JorvIntArray status;
    JorvIntArray statusBits;

    int pollCycle = 20;  // ms
    int linkTimeout = 10000;  // ms
    bool linkConnected = false;
    int heartBeat = 0;
    int systemRetracted = 1;

    // Images: unsigned 16-bit words.
    JorvWordArray digitalInputs;
    JorvWordArray digitalOutputs;
    JorvWordArray analogOutputs;

    // The address table's rows.
    int addressRows() const { return addressTable.size() / 3; }
    bool addressUnreadable(int zone) const
    {
        return unreadableAddresses.contains(3 * zone) || unreadableAddresses.contains(3 * zone + 1)
               || unreadableAddresses.contains(3 * zone + 2);
    }
    // Whether a valve channel is a bit of a 16-bit output word: one that is not drives no
    // valve, never another zone's bit.
    static bool ValveChannel(int channel) { return channel >= 0 && channel < 16; }
    // The converter word of a position: scaled, rounded halves upward, held within 0..0xFFFE
    // so that no set-point wraps into the low 16 bits; *held tells whether the scaled
    // position lay beyond (the scaling settings put it there).
    unsigned short outputWord(double position, bool *held = nullptr) const;
    static inline const elements::WireField kConverterField = elements::WireField::Numbers(0, kNoOutput - 1);
    // The position of a converter word, to two decimals.
    double wordPosition(unsigned short word) const;

    // Stores the zone count and sizes every per-zone array with its reset value.
    void SetNbrZones(int zones);
    virtual void ZoneArraysResized();
};

} // namespace jvl

#endif // JVL_IBSG4SBXCOMMON_H
