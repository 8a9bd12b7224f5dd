#ifndef KEST_TESTS_RUNNING_DD_H
#define KEST_TESTS_RUNNING_DD_H

// A dd that copies like the disk dd wrapper's, until the test kills and
// reaps it.

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "program_run.h"

namespace kest::test {

// Its pid, or -1. Returned once the kernel names the process "dd": the end
// of an exec can be seen before its new name is, and a reader of its /proc
// entry would find the test program it was forked from.
inline pid_t StartRunningDD()
{
    kest::core::RunOptions options;
    options.program = "/bin/dd";
    kest::core::Program program;
    if (!program.Start({"dd", "if=/dev/zero", "of=/dev/null"}, options)) {
        return -1;
    }
    const pid_t pid = program.Pid();
    program.Release();
    const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        char name[32] = "";
        if (FILE *in = fopen(comm.c_str(), "re")) {
            bool read = fgets(name, sizeof name, in) != nullptr;
            fclose(in);
            if (read && std::string(name) == "dd\n") {
                return pid;
            }
        }
        usleep(1000);
    }
    return pid;  // the test then fails on what it finds
}

}  // namespace kest::test

#endif
