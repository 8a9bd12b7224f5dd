#ifndef KEST_TESTS_TOOLS_H
#define KEST_TESTS_TOOLS_H

// The sample upgrade, the upgrade benchmark and the scale benchmark, run
// inside the sandbox by kest-appliance.

#include <cstdint>
#include <string>
#include <vector>

namespace kest::tools {

// One upgrade of a sample appliance with `updater`, shown step by step, and
// on the flash-booted model the next boot's walks. The updater's exit status
// when it failed, else that of the first walk that failed, else 0.
int Demo(bool usbBoot, const std::string &updater, uint64_t rootBytes);

// The next boot after Demo's upgrade of the flash-booted model, whose
// settings came from the tree `configuration`: `updater -c` through the
// boot's events with the version file of the system before the upgrade, each
// walk's exit status, the rows its log names and what it changed in the
// appliance's settings. The exit status of the first walk that failed, 0
// when none did.
int NextBoot(const std::string &updater, const std::string &configuration);

// For each size of the unpacked root file system, `rounds` upgrades beside
// their floor (the work and the copies no upgrade can avoid, done by plain
// tools, and the simulated flash's own cost); prints the best and the median
// times of the updater and of each part of the floor, the updater's ratio to
// the floor and its peak memory. 0, or 1 when an upgrade failed.
// `against`: another build of the updater, run in the same rounds ("" for none).
int Bench(const std::string &updater, const std::string &against,
          const std::vector<uint64_t> &rootSizes, int rounds);

// The task operations and the share database build at two sizes each, and
// the first migration walk with `updater` of the migration case at caseDir
// made large, each beside its floor; prints best and median, the ratios and
// the growth; `only` lists the groups measured (tasks, shares, accounts, walk). 0, or 1
// when an operation failed.
int Scale(const std::string &updater, const std::string &caseDir, int rounds,
          const std::string &only);

}  // namespace kest::tools

#endif
