#ifndef IBSG4_IBSG4SIMULATION_P_H
#define IBSG4_IBSG4SIMULATION_P_H

#include <ibsg4/ibsg4simulation.h>

#include <QtCore/QHash>

#include <wirefaults.h>

namespace ibsg4 {
namespace sim {
namespace Internal {

// One simulated controller: what is scripted and what the drivers handed over.
struct Controller
{
    int busStatus = 1;
    bool responding = true;
    bool commandResult = true;
    QVector<unsigned short> digitalInputs;
    QVector<unsigned short> analogInputs;
    QVector<unsigned short> diagnostics;
    QVector<int> busConfigAct;
    int lastCommand = 0;

    bool running = false;
    int starts = 0;
    int pollCycle = 0;
    int timeout = 0;
    QVector<Capture> digitalOutputs;  // the latest kKept of each
    QVector<Capture> analogOutputs;
    QVector<int> commands;
    quint64 digitalCount = 0;         // images handed over since the reset
    quint64 analogCount = 0;
    QVector<int> moduleList;
    QStringList moduleNames;
    QVector<int> busConfigRef;
};

// Appends to what a controller keeps of the drivers' hand-overs, the oldest dropped beyond
// kKept.
template <typename T>
void AppendKept(QVector<T> &kept, const T &item)
{
    if (kept.size() >= kKept)
        kept.remove(0, kept.size() - kKept + 1);
    kept.append(item);
}

// Runs f on the controller of the settings (created when new) under the simulation's lock.
template <typename F>
auto WithController(const QString &settings, F f) -> decltype(f(*static_cast<Controller *>(nullptr)));

Controller &ControllerLocked(const QString &settings);
void Lock();
void Unlock();

template <typename F>
auto WithController(const QString &settings, F f) -> decltype(f(*static_cast<Controller *>(nullptr)))
{
    struct Guard
    {
        Guard() { Lock(); }
        ~Guard() { Unlock(); }
    } guard;
    return f(ControllerLocked(settings));
}

double NominalNow();

// The faults of the wire switched on while the controllers run, one set for all of them:
// from JORV_IBSG4_FAULT at the first use and from the control port JORV_IBSG4_CONTROL_PORT
// names (opened at the first use).
jvl::sim::WireFaults &RunTimeFaults();

// "<settings>=<word>,<word>...;<settings>=..." into input words per controller, or false with
// the fault in *error.
bool ParseInputs(const QString &spec, QHash<QString, QVector<unsigned short>> *inputs, QString *error);

} // namespace Internal
} // namespace sim
} // namespace ibsg4

#endif // IBSG4_IBSG4SIMULATION_P_H
