#ifndef KEST_TESTS_SCALE_ROWS_H
#define KEST_TESTS_SCALE_ROWS_H

// What every group of the scale benchmark measures with: a row of an
// operation beside its floor, and the file work floors are made of.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "rounds.h"

namespace kest::tools {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start);

// One operation at one size beside its floor.
struct Row {
    std::string operation;
    std::string size;
    Times op, floor;
};

// Throws when not ok: the benchmark stops rather than time a failure.
void Check(bool ok, const std::string &what);

// `rounds` timings of the operation and of its floor, each going first in
// every other round; `reset` puts back what the operation changed, untimed.
Row Measure(
    const std::string &operation, const std::string &size, int rounds,
    const std::function<void()> &op, const std::function<void()> &floor,
    const std::function<void()> &reset = [] {});

std::string Slurp(const std::string &path);
// Written beside the path and renamed over it, as every writer here does.
void Spill(const std::string &path, const std::string &content);
// The lines of a settings file split at their first "=": what every reader
// of it has to do at the least. The number of pairs.
size_t Split(const std::string &content);

}  // namespace kest::tools

#endif
