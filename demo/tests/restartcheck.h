#ifndef JORV_RESTARTCHECK_H
#define JORV_RESTARTCHECK_H

// A restart of the daemon as a plant meets it: while the CD control and its driver start
// again, before either has read the devices, no zone may be sent to 0. The set-points the
// loop's devices hold are read from the simulator (in % of travel) from the start on, until
// the watcher has printed three sets of figures over a sound link.

#include "plantrun.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <functional>

namespace planttest {

// Restarts the stopped plant's daemon (or its plug-ins in this process) with its watcher of `controls` and leaves it running;
// empty when no zone of the loop was sent to 0 (at or below `zero` %, the rounding of the
// device's units), else what was seen. The zones must stand away from 0 before, or the check
// would prove nothing.
inline QString restartMovesNoZoneToZero(PlantRun &plant, const QString &controls, int zones,
                                        const std::function<double(int)> &setpoint, double zero = 0.5)
{
    for (int z = 0; z < zones; ++z) {
        if (setpoint(z) <= zero)
            return QStringLiteral("zone %1 stands at %2 % before the restart").arg(z + 1).arg(setpoint(z));
    }
    const int before = plant.figuresPrinted();
    plant.restart(controls);
    QElapsedTimer waited;
    waited.start();
    int sound = 0;
    int seen = before;
    while (sound < 3) {
        if (waited.elapsed() > 180000)
            return QStringLiteral("no sound figures after the restart:\n") + QString::fromUtf8(plant.watched());
        for (int z = 0; z < zones; ++z) {
            const double x = setpoint(z);
            if (x <= zero)
                return QStringLiteral("zone %1 sent to %2 % after the restart\n%3")
                    .arg(z + 1).arg(x).arg(QString::fromUtf8(plant.daemonOutput()));
        }
        const int printed = plant.figuresPrinted();
        demotest::Figures f;
        if (printed > seen && plant.figures(&f) && f.linkStatus == QLatin1String("green"))
            sound += printed - seen;
        seen = printed;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return QString();
}

} // namespace planttest

#endif // JORV_RESTARTCHECK_H
