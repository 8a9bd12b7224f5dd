#ifndef KEST_TESTS_PROGRAM_RUN_H
#define KEST_TESTS_PROGRAM_RUN_H

// Runs a program and measures it: wall time and the peak resident memory of
// that process alone (not of the programs it starts), read at its exit.

#include <string>
#include <vector>

namespace kest::tools {

struct ProgramRun {
    int status = -1;     // exit status, 128 + signal when killed
    double seconds = 0;  // wall time
    long peakKB = -1;    // VmHWM at exit; -1 when it could not be read
};

// argv[0] is the program's path and its own name; the working directory is
// "/".
ProgramRun RunMeasured(const std::vector<std::string> &argv);

}  // namespace kest::tools

#endif
