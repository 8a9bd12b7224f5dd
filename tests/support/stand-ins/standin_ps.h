#ifndef KEST_TESTS_STANDIN_PS_H
#define KEST_TESTS_STANDIN_PS_H

// The appliance's ps, which this machine lacks, as the library calls it
// ("/bin/ps -I", "/bin/ps -Iwww"): one line per process, the pid first (after
// blanks), then its whole command line, or its name in brackets for a
// process without one. Inside the sandbox only; its calls are recorded like
// every stand-in's (StandInCalls).

#include <string>

namespace kest::test {

// Lists the sandbox's live processes from /proc.
void InstallStandInPs();
// Prints `output` as it is, whatever the options.
void InstallStandInPs(const std::string &output);

}  // namespace kest::test

#endif
