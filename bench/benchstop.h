#pragma once

// How a benchmark that starts programs ends: a failure, or a stop asked for by a signal,
// unwinds as an exception, so that the programs it started are ended by their owners on the
// way out (qFatal would leave them running).

#include <QtCore/QString>

#include <csignal>
#include <stdexcept>

namespace benchstop {

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

inline volatile std::sig_atomic_t stopSignal = 0;

inline void onStopSignal(int signal)
{
    stopSignal = signal;
}

// SIGINT and SIGTERM only note the stop; checkStop() acts on it where unwinding is safe.
inline void catchStopSignals()
{
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

[[noreturn]] inline void fail(const QString &why)
{
    throw Failure(why.toStdString());
}

inline void checkStop()
{
    if (stopSignal)
        fail(QStringLiteral("stopped by signal %1").arg(int(stopSignal)));
}

} // namespace benchstop
