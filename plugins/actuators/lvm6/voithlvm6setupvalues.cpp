#include "voithlvm6setupvalues.h"

#include <QtCore/QStringList>

#include <cmath>

namespace jvl {
namespace voithlvm6 {

namespace {

constexpr int kDefaultSpeed = 200;

// The first pair that matches the code and holds "=" gives the code its side of the "=".
void Rename(JorvStringArray &codes, const QString &list, bool undo)
{
    const QStringList pairs = list.split(QLatin1Char(','));
    for (QString &code : codes) {
        for (const QString &pair : pairs) {
            const QString p = pair.trimmed();
            const bool matches = undo ? p.endsWith(code) : p.startsWith(code);
            if (!matches || !p.contains(QLatin1Char('=')))
                continue;
            code = (undo ? p.section(QLatin1Char('='), 0, 0) : p.section(QLatin1Char('='), 1)).trimmed();
            break;
        }
    }
}

} // namespace

int MaxPowerCycles(int frequency)
{
    return frequency > 0 ? (255 / frequency) * frequency : 0;
}

int PowerCycles(int cycles, int frequency)
{
    return cycles < 50 || cycles > 255 ? MaxPowerCycles(frequency) : cycles;
}

namespace {

double RoundedSpeed(double hz)
{
    return std::floor(std::floor(hz * 0.01 + 0.5) / 0.01 + 0.5);
}

} // namespace

bool SpeedInRange(double hz)
{
    // Checked before the narrowing, so that no value wraps into the range.
    const double rounded = RoundedSpeed(hz);
    return std::isfinite(rounded) && rounded >= 100.0 && rounded <= 500.0;
}

int SpeedInHz(double hz)
{
    return SpeedInRange(hz) ? int(RoundedSpeed(hz)) : kDefaultSpeed;
}

double SimulatedSetpoint(double normal, double minimum, double maximum, double slope)
{
    const double range = maximum - minimum;
    const double value = normal * 0.1 * range + 0.5 * range + minimum;
    if (slope == 0.0)
        return value;
    return std::floor(value * slope + 0.5) / slope;
}

void RecodeProductionCodes(JorvStringArray &codes, const QString &oldList, const QString &newList)
{
    Rename(codes, oldList, true);
    Rename(codes, newList, false);
}

} // namespace voithlvm6
} // namespace jvl
