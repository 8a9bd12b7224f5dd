#ifndef KEST_TESTS_STANDIN_DD_H
#define KEST_TESTS_STANDIN_DD_H

// /bin/dd as the fault sweeps need it: the real dd (a copy put aside before
// the stand-in goes over it) unless a knob makes its Nth run fail (exit 1,
// nothing copied) or copy only the first third of its input and exit 0, as a
// dd cut short without a word. Runs are counted from the last setting of the
// knobs and recorded like every stand-in's calls.

#include <string>
#include <vector>

namespace kest::test {

struct DdFault {
    enum Kind { Fail, Short } kind = Fail;
    unsigned nth = 1;
};

// Installs the stand-in (inside the sandbox only), without knobs.
void InstallDdStandIn();
// Replaces the knobs; the run counter starts again from 0.
void SetDdFaults(const std::vector<DdFault> &faults);
// The runs since the knobs were last set.
unsigned DdRuns();

std::string Describe(const DdFault &fault);

// For the stand-in program: the real dd, and the knob of the run it counts
// now ("fail", "short" or "").
inline constexpr const char *kRealDd = "/.sandbox/dd.real";
std::string CountDdRun();

}  // namespace kest::test

#endif
