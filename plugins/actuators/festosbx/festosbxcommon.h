#ifndef JVL_FESTOSBXCOMMON_H
#define JVL_FESTOSBXCOMMON_H

#include <jorvlib/driverarrays.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVector>

namespace jvl {

// The working copy of a Festo steambox instance: the counts and settings its tags hold, the
// per-zone state, the module tables of the CPX terminals and the four process images. The
// tags' handlers write it, the poll cycle and the group sequencers read and change it; all
// of them run in the instance's thread.
//
// A steam box has zones in zone groups of up to zoneGroupSize; each group has one CPX-FB36
// terminal (one Modbus TCP link), one I/P converter (an analog output word), one solenoid
// valve bit per zone and one analog input word per zone.
struct FestoSbxCommon
{
    // The register images of one terminal never exceed the exchange buffer.
    static constexpr int kExchangeWords = 512;
    static constexpr int kModuleRows = 20;

    // Counts, taken at start only.
    int actuatorSystem = 26;
    int nbrZones = 10;
    int nbrDIModules = 0;
    int nbrDOModules = 1;
    int nbrDOChannels = 4;
    int nbrAIModules = 1;
    int nbrAIChannels = 4;
    int nbrAOModules = 1;
    int nbrAOChannels = 1;
    int zoneGroupSize = 16;

    // Setup.
    bool simulationMode = false;
    double positionSlope = 20.0;
    double positionOffset = 0.0;
    double positionMinimum = 0.0;
    double positionMaximum = 100.0;
    double positionDeadBand = 2.0;
    double positionDeltaDelay = 0.0;  // ms of extra settle per full position span
    int positionNbrRetries = 2;
    double pressureSlope = 1000.0;
    double pressureOffset = 0.0;
    double pressureMinimum = 0.0;
    double pressureMaximum = 2.0;
    unsigned int interlockEnableMask = 0x01;
    unsigned int interlockPolarityMask = 0x01;
    int solenoidValveOpenDelay = 50;    // ms
    int solenoidValveCloseDelay = 50;   // ms
    int ipConverterSettleDelay = 200;   // ms
    int steamValveSettleDelay = 700;    // ms
    int pollCycle = 25;                 // ms
    int linkTimeout = 30000;            // ms

    // Per zone.
    JorvIntArray addressTable;  // 3 per zone: I/P converter (group), module (DO word), channel (bit)
    // Positions of the address table with no entry in force: all of them until the stored
    // table is read, then those whose stored entry was no whole number, held as -1 (and named
    // when they were read).
    QSet<int> unreadableAddresses;
    JorvDoubleArray setpoints;
    JorvIntArray commands;
    JorvBoolArray disabled;
    JorvDoubleArray positions;
    JorvDoubleArray pressures;
    JorvIntArray status;
    JorvIntArray statusBits;
    JorvIntArray retries;

    // Module tables of the terminals.
    JorvIntArray moduleList;     // 20 rows: PN, Class, InWords, OutWords
    QVector<QString> moduleNames;
    JorvIntArray busConfigRef;   // 20 rows: Type, Enable
    JorvIntArray busConfigAct;   // 20 rows: Type, Class, InAddr, InWords, OutAddr, OutWords
    int inputImageSize = 0;      // words read from each terminal
    int outputImageSize = 0;     // words written to each terminal

    // Process images, every group's part after the one before.
    JorvUIntArray digitalInputs;
    JorvUIntArray digitalOutputs;
    JorvUIntArray analogInputs;
    JorvUIntArray analogOutputs;

    int systemRetracted = 1;
    int beamOperational = 0;
    int beamWarmUp = 0;

    int groups() const { return zoneGroupSize > 0 ? (nbrZones + zoneGroupSize - 1) / zoneGroupSize : 0; }
    int diWordsPerGroup() const { return qMax(1, nbrDIModules); }
    int doWordsPerGroup() const { return nbrDOModules; }
    int aiWordsPerGroup() const { return nbrAIChannels * nbrAIModules + 1; }
    int aoWordsPerGroup() const { return nbrAOChannels * nbrAOModules; }

    // The zone's analog input word in the analog input image, -1 when it has none.
    int zoneInputWord(int zone) const;
    // Whether the address table has a row for the zone.
    bool hasAddress(int zone) const { return zone >= 0 && 3 * zone + 2 < addressTable.size(); }
    bool addressUnreadable(int zone) const
    {
        return unreadableAddresses.contains(3 * zone) || unreadableAddresses.contains(3 * zone + 1)
               || unreadableAddresses.contains(3 * zone + 2);
    }
    // Whether the zone's valve bit lies inside its group's digital outputs (a word of the
    // group's part, a bit of a 16-bit register word).
    bool valveInImage(int zone) const;
    // Digital output word and bit of the zone's valve, for valveInImage zones.
    int valveWord(int zone) const;
    int valveBit(int zone) const { return addressTable[3 * zone + 2]; }

    // The setpoint limited to the position range.
    double limitedSetpoint(int zone) const;
    // The converter output for a position: scaled and rounded, halves upward, held within
    // the register word (0..65535), never wrapped; *held tells whether the scaled position
    // lay beyond (the scaling settings put it there).
    unsigned int converterWord(double position, bool *held = nullptr) const;
    static inline const elements::WireField kConverterField = elements::WireField::Unsigned(16);
    // The system retracted flag from the interlock input (first digital input word).
    int retractedFromInputs() const;

    // Sizes every per-zone array to the zone count with its reset value, and the module
    // tables and process images to the counts, all zero.
    void SetNbrZones(int zones);
};

} // namespace jvl

#endif // JVL_FESTOSBXCOMMON_H
