#pragma once

// What every benchmark reports: the median of at least kMinRuns runs, taken in turns with
// whatever it is compared with (so that both see the same machine), never the best run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarnwick::bench {

inline constexpr int kMinRuns = 5;

inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs asked for on the command line (argument `at`), at least kMinRuns; fewer are
// raised to kMinRuns, with a word about it.
inline int runsArgument(int argc, char* argv[], int at, int fallback = kMinRuns)
{
    int runs = argc > at ? std::atoi(argv[at]) : fallback;
    if (runs < kMinRuns) {
        std::printf("%d runs asked for: medians take at least %d, so %d runs\n", runs, kMinRuns, kMinRuns);
        runs = kMinRuns;
    }
    return runs;
}

} // namespace tarnwick::bench
