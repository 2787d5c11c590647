#include "ibsg4simulation_p.h"

#include <jorvcore/base/timescale.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QMutex>

namespace ibsg4 {
namespace sim {
namespace Internal {

namespace {

QMutex &SimulationMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, Controller> &Controllers()
{
    static QHash<QString, Controller> controllers;
    return controllers;
}

} // namespace

void Lock()
{
    SimulationMutex().lock();
}

void Unlock()
{
    SimulationMutex().unlock();
}

Controller &ControllerLocked(const QString &settings)
{
    return Controllers()[settings];
}

double NominalNow()
{
    static QElapsedTimer clock;
    static const bool started = (clock.start(), true);
    Q_UNUSED(started)
    const double scale = jvl::TimeScale();
    return double(clock.nsecsElapsed()) / 1e6 / (scale > 0.0 ? scale : 1.0);
}

} // namespace Internal

using Internal::Controller;
using Internal::WithController;

void SetBusStatus(const QString &settings, int status)
{
    WithController(settings, [&](Controller &c) { c.busStatus = status; });
}

void SetDigitalInputs(const QString &settings, const QVector<unsigned short> &words)
{
    WithController(settings, [&](Controller &c) { c.digitalInputs = words; });
}

void SetAnalogInputs(const QString &settings, const QVector<unsigned short> &words)
{
    WithController(settings, [&](Controller &c) { c.analogInputs = words; });
}

void SetDiagnostics(const QString &settings, const QVector<unsigned short> &words)
{
    WithController(settings, [&](Controller &c) { c.diagnostics = words; });
}

void SetBusConfigAct(const QString &settings, const QVector<int> &ints)
{
    WithController(settings, [&](Controller &c) { c.busConfigAct = ints; });
}

void SetResponding(const QString &settings, bool responding)
{
    WithController(settings, [&](Controller &c) { c.responding = responding; });
}

void SetCommandResult(const QString &settings, bool accepted)
{
    WithController(settings, [&](Controller &c) { c.commandResult = accepted; });
}

bool Running(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.running; });
}

int StartCount(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.starts; });
}

QVector<Capture> DigitalOutputs(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.digitalOutputs; });
}

QVector<Capture> AnalogOutputs(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.analogOutputs; });
}

QVector<int> BusCommands(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.commands; });
}

QVector<int> ModuleList(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.moduleList; });
}

QStringList ModuleNames(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.moduleNames; });
}

QVector<int> BusConfigRef(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.busConfigRef; });
}

int PollCycle(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.pollCycle; });
}

int Timeout(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.timeout; });
}

void Reset(const QString &settings)
{
    WithController(settings, [](Controller &c) { c = Controller(); });
}

void ResetAll()
{
    Internal::Lock();
    Internal::Controllers().clear();
    Internal::Unlock();
}

} // namespace sim
} // namespace ibsg4
