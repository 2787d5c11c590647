/*
 * Reads the factor once and keeps it; missing, unparsable, non-positive or non-finite settings
 * count as 1.
 */
#include <jorvcore/base/timescale.h>

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <cmath>

namespace jvl {

static double readTimeScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("JORV_TIME_SCALE").toDouble(&ok);
    return (ok && scale > 0.0 && std::isfinite(scale)) ? scale : 1.0;
}

double TimeScale()
{
    static const double scale = readTimeScale();
    return scale;
}

int ScaledInterval(int milliseconds)
{
    if (milliseconds <= 0)
        return milliseconds;
    // Clamped while still a double, because converting an out-of-range double to int is undefined;
    // 5000 at 0.01 gives 50.
    const double scaled = std::round(milliseconds * TimeScale());
    if (scaled < 1.0)
        return 1;
    if (scaled > 2147483647.0)
        return 2147483647;
    return int(scaled);
}

} // namespace jvl
