#ifndef JORV_RANDOM15_H
#define JORV_RANDOM15_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QtGlobal>

namespace jvl {
namespace algo {

// The system's one source of random draws for simulations: uniform 15-bit values
// (0 .. 32767) from a linear congruential generator, seeded explicitly, so that a run
// with a given seed repeats. A plain value, used from one thread.
class JORV3LIB_EXPORT Random15
{
public:
    static constexpr int Maximum = 32767;

    explicit Random15(quint32 seed = 1) : m_state(seed) {}

    void seed(quint32 seed) { m_state = seed; }
    // 0 .. Maximum.
    int next();
    // next() / 32768: 0 <= u < 1.
    double uniform();
    // A standard normal draw from two draws r1 then r2:
    // sin(2 pi u2) * sqrt(-2 ln(1 - u1)).
    double normal();

private:
    quint32 m_state;
};

} // namespace algo
} // namespace jvl

#endif // JORV_RANDOM15_H
