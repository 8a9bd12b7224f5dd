#ifndef KEST_TESTS_PROBE_TRACES_H
#define KEST_TESTS_PROBE_TRACES_H

// What the harness probe's tests leave behind, and a look for processes by
// name, shared by the probe and the tests that run it.

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>

namespace kest::test::probe {

constexpr const char *kLeftFiles[] = {"/etc/kest-probe-left", "/tmp/kest-probe-left",
                                      "/var/kest-probe-left", "/dev/shm/kest-probe-left"};
constexpr const char *kLeftMount = "/kest-probe-mount";
constexpr int kLeftSemaphore = 0x6b657374;
constexpr const char *kLeftLink = "kestprobe0";
constexpr const char *kLeftHostName = "kest-probe";
constexpr const char *kLeftProcess = "kest-probe-left";
constexpr const char *kHangingProcess = "kest-probe-hang";

// The processes this process can see whose name (/proc/PID/comm) is `name`.
inline int ProcessesNamed(const std::string &name)
{
    int count = 0;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        return -1;
    }
    while (dirent *entry = readdir(proc)) {
        if (atoi(entry->d_name) <= 0) {
            continue;
        }
        std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
        std::string line;
        count += std::getline(comm, line) && line == name;
    }
    closedir(proc);
    return count;
}

}  // namespace kest::test::probe

#endif
