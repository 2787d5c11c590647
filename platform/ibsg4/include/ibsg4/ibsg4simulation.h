#ifndef IBSG4_IBSG4SIMULATION_H
#define IBSG4_IBSG4SIMULATION_H

// The simulated G4 controllers behind IbsG4Driver, one per settings text, process-wide:
// tests and demos script what the bus reports and read what the drivers handed over.
// Thread-safe; a driver picks up scripted values at its next poll.

#include <ibsg4/ibsg4global.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace ibsg4 {
namespace sim {

// One output image as a driver handed it over, with the time of the hand-over in nominal
// milliseconds (elapsed time divided by the time scale) since the process started and its
// number among the controller's images of its kind (1 for the first after a reset).
struct Capture
{
    quint64 number = 0;
    double nominalMs = 0.0;
    QVector<unsigned short> words;
};

// Scripted state (a controller not yet scripted reports bus status 1, running, no inputs).
IBSG4_EXPORT void SetBusStatus(const QString &settings, int status);
IBSG4_EXPORT void SetDigitalInputs(const QString &settings, const QVector<unsigned short> &words);
// Digital inputs of controllers from a text, "<settings>=<word>,<word>...[;<settings>=...]",
// words in decimal or 0x hex ("PLANT9=0x8001"); false with the fault in *error and nothing set
// when the text is malformed. A process that no test drives (the demo's daemon) gets them this
// way from the environment variable JORV_IBSG4_INPUTS, read once at the simulation's first use
// (a bad value is logged and ignored); ResetAll() forgets them like anything scripted.
IBSG4_EXPORT bool SetDigitalInputsFrom(const QString &spec, QString *error = nullptr);
IBSG4_EXPORT void SetAnalogInputs(const QString &settings, const QVector<unsigned short> &words);
IBSG4_EXPORT void SetDiagnostics(const QString &settings, const QVector<unsigned short> &words);
IBSG4_EXPORT void SetBusConfigAct(const QString &settings, const QVector<int> &ints);
// A silent controller answers no poll: the driver's time-out reports the bus in error.
IBSG4_EXPORT void SetResponding(const QString &settings, bool responding);
// What runIbsG4BusCommand returns from now on (true unless set).
IBSG4_EXPORT void SetCommandResult(const QString &settings, bool accepted);

// What the drivers did. A controller keeps the latest kKept images of each kind and bus
// commands, oldest first (a daemon hands images over for days); a test that follows them as
// they come reads on from the number of the last image it took.
constexpr int kKept = 1000;
IBSG4_EXPORT bool Running(const QString &settings);
IBSG4_EXPORT int StartCount(const QString &settings);
IBSG4_EXPORT QVector<Capture> DigitalOutputs(const QString &settings);
IBSG4_EXPORT QVector<Capture> AnalogOutputs(const QString &settings);
IBSG4_EXPORT QVector<int> BusCommands(const QString &settings);
IBSG4_EXPORT QVector<int> ModuleList(const QString &settings);
IBSG4_EXPORT QStringList ModuleNames(const QString &settings);
IBSG4_EXPORT QVector<int> BusConfigRef(const QString &settings);
// The periods (ms) the driver was started with.
IBSG4_EXPORT int PollCycle(const QString &settings);
IBSG4_EXPORT int Timeout(const QString &settings);

// Forgets one controller, or all.
IBSG4_EXPORT void Reset(const QString &settings);
IBSG4_EXPORT void ResetAll();

} // namespace sim
} // namespace ibsg4

#endif // IBSG4_IBSG4SIMULATION_H
