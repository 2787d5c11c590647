#ifndef JVL_VOITHLVM6_SETUPVALUES_H
#define JVL_VOITHLVM6_SETUPVALUES_H

// The rules by which the setup handlers correct what is written, on their own: speeds,
// power cycles, simulated start setpoints and the production code renaming.

#include <jorvcore/base/jorvstringarray.h>

#include <QtCore/QString>

namespace jvl {
namespace voithlvm6 {

// The largest multiple of the supply frequency not above 255 (250 at 50 Hz, 240 at 60 Hz);
// 0 for a frequency that is not positive.
int MaxPowerCycles(int frequency);
// A power-cycle count in force: below 50 or above 255 becomes MaxPowerCycles.
int PowerCycles(int cycles, int frequency);
// A speed in Hz in force: rounded to a multiple of 100, and 200 unless that lies within
// 100 to 500 (249 gives 200, 250 gives 300, 550 gives 200).
int SpeedInHz(double hz);
// Whether hz rounded to a multiple of 100 lies within 100 to 500 (SpeedInHz takes it).
bool SpeedInRange(double hz);
// A simulated start setpoint from a standard normal draw: around the middle of minimum to
// maximum with a tenth of the range as deviation, on a multiple of 1 / slope, not clipped.
double SimulatedSetpoint(double normal, double minimum, double maximum, double slope);
// Renames the production codes from the old list to the new one ("old=new,old=new"): each
// code takes the old name of the first pair of the old list that ends with it, then the new
// name of the first pair of the new list that begins with it.
void RecodeProductionCodes(JorvStringArray &codes, const QString &oldList, const QString &newList);

} // namespace voithlvm6
} // namespace jvl

#endif // JVL_VOITHLVM6_SETUPVALUES_H
