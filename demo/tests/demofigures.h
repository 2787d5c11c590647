#ifndef JORV_DEMOFIGURES_H
#define JORV_DEMOFIGURES_H

// The figures' watcher's lines (jorv3demo watch) as numbers, for the end-to-end tests.

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>
#include <QtCore/QtNumeric>

#include <algorithm>

namespace demotest {

// One line of the watcher's figures; NaN where it printed "-".
struct Figures
{
    int scans = -1;
    double mapped2Sigma = qQNaN();
    double setpointsLow = qQNaN(), setpointsHigh = qQNaN();
    double feedbacksLow = qQNaN(), feedbacksHigh = qQNaN();
    QString linkStatus;
    double heartBeat = qQNaN();
};

inline double figureNumber(const QString &text)
{
    bool ok = false;
    const double x = text.toDouble(&ok);
    return ok ? x : qQNaN();
}

inline QRegularExpression figuresLine(const QString &instance)
{
    const QString prefix = instance.isEmpty() ? QString() : QRegularExpression::escape(instance) + ": ";
    return QRegularExpression("demo: " + prefix
                              + "scans (\\d+), mapped profile 2-sigma (\\S+), setpoints (\\S+?)(?:\\.\\.(\\S+))?, "
                                "feedbacks (\\S+?)(?:\\.\\.(\\S+))?, actuator link (\\S+), heartbeat (\\S+)\\n");
}

// The highest mapped-profile 2-sigma of every complete line of the output so far (0 when
// none): what a loop's 2-sigma falls from, whichever scan showed it.
inline double peak2Sigma(const QByteArray &output, const QString &instance = QString())
{
    double peak = 0.0;
    QRegularExpressionMatchIterator it = figuresLine(instance).globalMatch(QString::fromUtf8(output));
    while (it.hasNext()) {
        const double x = figureNumber(it.next().captured(2));
        if (qIsFinite(x))
            peak = qMax(peak, x);
    }
    return peak;
}

// The figures of the last complete line of the output, if any: of the watcher of one
// instance ("demo: scans ...") when instance is empty, else of that instance's lines
// ("demo: CD1: scans ...").
inline bool lastFigures(const QByteArray &output, Figures *f, const QString &instance = QString())
{
    QRegularExpressionMatchIterator it = figuresLine(instance).globalMatch(QString::fromUtf8(output));
    QRegularExpressionMatch m;
    while (it.hasNext())
        m = it.next();
    if (!m.hasMatch())
        return false;
    f->scans = m.captured(1).toInt();
    f->mapped2Sigma = figureNumber(m.captured(2));
    f->setpointsLow = figureNumber(m.captured(3));
    f->setpointsHigh = figureNumber(m.captured(4));
    f->feedbacksLow = figureNumber(m.captured(5));
    f->feedbacksHigh = figureNumber(m.captured(6));
    f->linkStatus = m.captured(7);
    f->heartBeat = figureNumber(m.captured(8));
    return true;
}

// One disturbance of a loop as jorv3demo disturb reports it: the 2-sigma at rest, the one it
// was raised to (in the first scan of the rise), its peak, the one the control brought it back
// to and the scans that took from the peak; the zones
// where the rise stood out and the first and last zone on the sheet (none when the disturber
// did not say).
struct Disturbance
{
    double rest = qQNaN();
    double raised = qQNaN();
    double peak = qQNaN();
    double back = qQNaN();
    int scans = -1;
    QVector<int> zones;
    int firstZone = 0;
    int lastZone = 0;

    // Whether the rise stood out on an edge zone or the next: a bump on the next zone shows on
    // the edge zone, and opposite bumps on both cancel there.
    bool reachesEdge() const
    {
        return std::any_of(zones.begin(), zones.end(),
                           [this](int z) { return z <= firstZone + 1 || z >= lastZone - 1; });
    }
};

// Every disturbance of the instance that the output shows from its rise to its end.
inline QVector<Disturbance> disturbances(const QByteArray &output, const QString &instance)
{
    const QString prefix = "demo: " + QRegularExpression::escape(instance) + ": ";
    const QRegularExpression line(
        prefix
        + "(?:disturbed: 2-sigma at rest (?<rest>\\S+), after random bumps of \\S+ % (?<raised>\\S+) \\([^)\\n]*\\)"
          " in the first scan of the rise"
          "(?:, standing out at zones (?<zones>[0-9, ]+) of (?<first>\\d+) to (?<last>\\d+))?"
          "|controlled: 2-sigma back to (?<back>\\S+) \\([^)\\n]*\\) after (?<scans>\\d+) scans from its peak of "
          "(?<peak>\\S+) \\([^)\\n]*\\)\\n)");
    QVector<Disturbance> found;
    Disturbance d;
    QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(output));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(QStringLiteral("rest")) > 0) {
            d = Disturbance();
            d.rest = figureNumber(m.captured(QStringLiteral("rest")));
            d.raised = figureNumber(m.captured(QStringLiteral("raised")));
            const QString zones = m.captured(QStringLiteral("zones"));
            for (const QString &zone : zones.split(QStringLiteral(", "), Qt::SkipEmptyParts))
                d.zones << zone.toInt();
            d.firstZone = m.captured(QStringLiteral("first")).toInt();
            d.lastZone = m.captured(QStringLiteral("last")).toInt();
        } else if (qIsFinite(d.rest)) {
            d.peak = figureNumber(m.captured(QStringLiteral("peak")));
            d.back = figureNumber(m.captured(QStringLiteral("back")));
            d.scans = m.captured(QStringLiteral("scans")).toInt();
            found.append(d);
            d = Disturbance();
        }
    }
    return found;
}

} // namespace demotest

#endif // JORV_DEMOFIGURES_H
