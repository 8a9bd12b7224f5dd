#ifndef KEST_TESTS_RECORDED_PROGRAM_H
#define KEST_TESTS_RECORDED_PROGRAM_H

// A real program whose calls are recorded like a stand-in's (StandInCalls):
// the program at `path` is moved aside and a stand-in that records its
// command line and runs it takes its place. Inside the sandbox only.

#include <string>

namespace kest::test {

void RecordCallsOf(const std::string &path);

}  // namespace kest::test

#endif
