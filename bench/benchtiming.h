#pragma once

// The timing the benchmarks share: the best time per call of several runs.

#include <algorithm>
#include <chrono>
#include <functional>

namespace benchtiming {

// Best time per call in microseconds: the calls per run double until one run
// takes runSeconds, then the best of five runs.
inline double bestMicroseconds(const std::function<void()> &call, double runSeconds = 0.05)
{
    using Clock = std::chrono::steady_clock;
    int repeats = 1;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i)
            call();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > runSeconds || repeats > (1 << 20))
            break;
        repeats *= 2;
    }
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i)
            call();
        best = std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats);
    }
    return best;
}

} // namespace benchtiming
