// A power-schedule file edited by hand: both kinds read, and written back.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "power/power_sched.h"

// Puts the input in an anonymous memory file and hands the reader a path to it through
// /proc/self/fd. Each of the two kinds is read into its own array, where a count above the array's
// capacity traps. A positive count goes to /dev/null, so that the writer formats the entries just
// read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("power_sched", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // An input that was not written whole is skipped.
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string file = "/proc/self/fd/" + std::to_string(fd);
        FILE *sink = fopen("/dev/null", "w");
        for (int kind : {KEST_POWER_SCHED_ON, KEST_POWER_SCHED_OFF}) {
            KEST_POWER_SCHED entries[KEST_POWER_SCHED_MAX];
            bool noSection = false;
            int n = kest::scheduler::PowerSchedRead(file.c_str(), kind, KEST_POWER_SCHED_MAX,
                                                    entries, &noSection);
            if (n > KEST_POWER_SCHED_MAX) {
                __builtin_trap();
            }
            if (n > 0 && sink != nullptr) {
                auto_power_section_write(sink, kind, n, entries);
            }
        }
        if (sink != nullptr) {
            fclose(sink);
        }
    }
    close(fd);
    return 0;
}
