#include <jorvlib/random15.h>

#include <cmath>

namespace jvl {
namespace algo {

int Random15::next()
{
    // 32-bit state, the high 15 bits of each step as the draw.
    m_state = m_state * 214013u + 2531011u;
    return int((m_state >> 16) & 0x7fffu);
}

double Random15::uniform()
{
    return next() * 3.0517578125e-05;
}

double Random15::normal()
{
    const double u1 = uniform();
    const double u2 = uniform();
    // 1 - u1 lies in (0, 1], so the logarithm is finite.
    return std::sin(6.283185307179586 * u2) * std::sqrt(-2.0 * std::log(1.0 - u1));
}

} // namespace algo
} // namespace jvl
