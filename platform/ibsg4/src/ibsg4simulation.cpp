/*
 * Keeps the process-wide table of simulated controllers, keyed by settings text and guarded by one
 * mutex. Scripting calls, read-outs and the driver all reach an entry through WithController(),
 * which creates it on first mention, even for a mere read. The first access fills the table from
 * the environment and sets up the wire faults that all controllers share. Text inputs go through
 * one parser, whether they come from the environment or from a caller.
 */
#include "ibsg4simulation_p.h"

#include <jorvcore/base/timescale.h>

#include <hostedfaults.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMutex>
#include <QtCore/QStringList>

namespace ibsg4 {
namespace sim {
namespace Internal {

namespace {

// The stand-in's only lines are about its environment (inputs, faults); the category stays
// in this file.
Q_LOGGING_CATEGORY(lcIbsG4, "jorv.platform.ibsg4")

QMutex &SimulationMutex()
{
    // Not recursive: a function run by WithController() must not call back into this interface on
    // the same thread.
    static QMutex mutex;
    return mutex;
}

// The controllers whose inputs JORV_IBSG4_INPUTS names, in place from the first use on: a host
// process (the demo's daemon) has no test to script them.
QHash<QString, Controller> EnvironmentControllers()
{
    // Sets the faults up with the first controller touched, rather than at the first poll or
    // command.
    RunTimeFaults();
    QHash<QString, Controller> controllers;
    const QString spec = qEnvironmentVariable("JORV_IBSG4_INPUTS");
    // An unset or blank variable is normal and gives no warning.
    if (spec.trimmed().isEmpty())
        return controllers;
    QHash<QString, QVector<unsigned short>> inputs;
    QString error;
    // The lock is already held here, because Controllers() is reached with it taken.
    // SetDigitalInputsFrom() would take it again and deadlock, so the parser is called directly.
    if (!ParseInputs(spec, &inputs, &error)) {
        qCWarning(lcIbsG4, "IBSG4 stand-in: JORV_IBSG4_INPUTS ignored: %s", qPrintable(error));
        return controllers;
    }
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        controllers[it.key()].digitalInputs = it.value();
    return controllers;
}

QHash<QString, Controller> &Controllers()
{
    // The environment is read only when this static is built. Clearing the table later does not
    // bring its inputs back.
    static QHash<QString, Controller> controllers = EnvironmentControllers();
    return controllers;
}

} // namespace

jvl::sim::WireFaults &RunTimeFaults()
{
    static jvl::sim::HostedFaults faults(
        "IBSG4 stand-in", "JORV_IBSG4_CONTROL_PORT", "JORV_IBSG4_FAULT",
        "the controller's negative confirmation: bus status 2, bus commands refused (no code)", 0,
        [](bool warning, const std::string &line) {
            // The line is passed as an argument, not as the format, so a percent sign in it is
            // printed as it stands.
            if (warning)
                qCWarning(lcIbsG4, "%s", line.c_str());
            else
                qCInfo(lcIbsG4, "%s", line.c_str());
        });
    return faults.faults();
}

// Lock() and Unlock() let the template in the header use the mutex while it stays private to this
// source.
void Lock()
{
    SimulationMutex().lock();
}

void Unlock()
{
    SimulationMutex().unlock();
}

// The caller must hold the lock and not keep the reference beyond it, since another thread may
// then clear the table.
Controller &ControllerLocked(const QString &settings)
{
    return Controllers()[settings];
}

double NominalNow()
{
    static QElapsedTimer clock;
    // The static's initializer starts the clock exactly once, so time zero is the first call of
    // this function.
    static const bool started = (clock.start(), true);
    Q_UNUSED(started)
    const double scale = jvl::TimeScale();
    // At a time scale of 0.1, 500 ms elapsed give 5000 nominal ms. A scale of 0 or less counts as
    // 1, which avoids a division by zero.
    return double(clock.nsecsElapsed()) / 1e6 / (scale > 0.0 ? scale : 1.0);
}

// Stops at the first fault and leaves the entries parsed so far in *inputs, so callers must
// discard them on false. The error pointer must not be null, and *error is untouched on success.
bool ParseInputs(const QString &spec, QHash<QString, QVector<unsigned short>> *inputs, QString *error)
{
    inputs->clear();
    // Empty parts are skipped, so a trailing semicolon is accepted.
    const QStringList entries = spec.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        const QString settings = entry.left(eq).trimmed();
        // Without an equals sign left(-1) yields the whole entry, so eq has to be checked too.
        // Only the first sign splits: "A=1=2" fails later, on the word "1=2".
        if (eq < 0 || settings.isEmpty()) {
            *error = QStringLiteral("\"%1\" is not <settings>=<input word>,...").arg(entry.trimmed());
            return false;
        }
        QVector<unsigned short> words;
        // "A=" is valid and gives an empty word list.
        const QStringList texts = entry.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &text : texts) {
            bool ok = false;
            // Base 0 follows the C prefixes: 0x8001 is hex and 010 is octal 8. Values above 65535
            // clear ok, and so does a blank between commas, unlike an empty part.
            const unsigned short word = text.trimmed().toUShort(&ok, 0);
            if (!ok) {
                *error = QStringLiteral("controller %1: \"%2\" is not an input word").arg(settings, text.trimmed());
                return false;
            }
            words.append(word);
        }
        // A controller named twice keeps the words of its last entry.
        inputs->insert(settings, words);
    }
    return true;
}

} // namespace Internal

using Internal::Controller;
using Internal::WithController;

// The value is stored unchecked, and a later accepted start, stop or reset command overwrites it.
void SetBusStatus(const QString &settings, int status)
{
    WithController(settings, [&](Controller &c) { c.busStatus = status; });
}

void SetDigitalInputs(const QString &settings, const QVector<unsigned short> &words)
{
    WithController(settings, [&](Controller &c) { c.digitalInputs = words; });
}

bool SetDigitalInputsFrom(const QString &spec, QString *error)
{
    QHash<QString, QVector<unsigned short>> inputs;
    QString why;
    if (!Internal::ParseInputs(spec, &inputs, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // Reached only when the whole text has parsed. Each controller is set under its own lock, so a
    // poll in between may see some set and others not yet.
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
        SetDigitalInputs(it.key(), it.value());
    return true;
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

// While false, bus commands are refused as well, though still recorded.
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

// Returns a copy made under the lock, so later images do not alter the caller's list.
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

// The period as passed to the start, before time scaling; 0 if no driver has started since the
// reset.
int PollCycle(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.pollCycle; });
}

int Timeout(const QString &settings)
{
    return WithController(settings, [](Controller &c) { return c.timeout; });
}

// Also clears the running flag, start count and module lists, even while a driver is still
// polling. That driver goes on, and its next image is number 1.
void Reset(const QString &settings)
{
    WithController(settings, [](Controller &c) { c = Controller(); });
}

// Locks by hand because no single controller is meant. If this is the very first use, the
// environment's inputs are loaded and dropped at once.
void ResetAll()
{
    Internal::Lock();
    Internal::Controllers().clear();
    Internal::Unlock();
}

} // namespace sim
} // namespace ibsg4
