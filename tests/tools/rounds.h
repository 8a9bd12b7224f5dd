#ifndef KEST_TESTS_ROUNDS_H
#define KEST_TESTS_ROUNDS_H

// One measure's rounds, as the benchmarks report them: best and median.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kest::tools {

struct Times {
    std::vector<double> seconds;

    double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double Median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
};

}  // namespace kest::tools

#endif
