#ifndef KEST_DISKS_DD_PROGRESS_FILE_H
#define KEST_DISKS_DD_PROGRESS_FILE_H

// The progress file "/tmp/kestdd.<disk>.<pid>" that the disk dd wrapper
// keeps while its dd copies a disk.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <unistd.h>
#include <utility>

#include "disk_name.h"
#include "file_trust.h"
#include "shared_names.h"
#include "unique_fd.h"
#include "qlib_proc.h"

namespace kest::disks {

struct RunningDD {
    kest::base::UniqueFd progress;  // its progress file, open for reading
    int pid = 0;
};

// The longest progress file name looked for.
constexpr size_t kDDPatternSize = 512;

// The pid a progress file is named after, or 0.
inline int PidOfProgressFile(const char *path)
{
    const char *digits = strrchr(path, '.') + 1;
    if (*digits == '\0' || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 9) {
        return 0;
    }
    return atoi(digits);
}

// A pid out of a file name is trusted only when it still is a dd: the
// writer may be long gone and its pid reused.
inline bool IsRunningDD(int pid)
{
    if (pid <= 1 || pid == getpid() || !QLIBCProcIsAliveByPid(pid)) {
        return false;
    }
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/comm", pid);
    FILE *comm = fopen(path, "r");
    if (comm == nullptr) {
        return false;
    }
    char name[32] = "";
    bool isDD = fgets(name, sizeof name, comm) != nullptr && strcmp(name, "dd\n") == 0;
    fclose(comm);
    return isDD;
}

// The dd running for the disk (named by its last path component), if any,
// as root's own progress file names it; that file stays open in *found, so
// that what is read is what was judged. Root's files of dd processes that are
// gone are removed on the way.
inline bool FindRunningDD(const char *disk, RunningDD *found)
{
    const char *name = LastComponent(disk);
    // The name is matched literally, never as a pattern of its own.
    char pattern[kDDPatternSize];
    const char prefix[] = KEST_DD_PROGRESS_PREFIX;
    size_t length = sizeof prefix - 1;
    memcpy(pattern, prefix, length);
    for (const char *p = name; *p != '\0'; ++p) {
        if (length + 4 >= sizeof pattern) {
            return false;
        }
        if (strchr("*?[]\\", *p) != nullptr) {
            pattern[length++] = '\\';
        }
        pattern[length++] = *p;
    }
    if (*name == '\0') {
        return false;
    }
    memcpy(pattern + length, ".*", 3);

    glob_t matches;
    if (glob(pattern, 0, nullptr, &matches) != 0) {
        return false;
    }
    bool running = false;
    for (size_t i = 0; i < matches.gl_pathc && !running; ++i) {
        const char *file = matches.gl_pathv[i];
        int pid = PidOfProgressFile(file);
        // Anyone may lay such a name in /tmp: only the wrapper's own file
        // names a dd. In the sticky /tmp nobody else can put anything in the
        // place of root's file, so the name removed is that file's.
        kest::base::UniqueFd progress(pid == 0 ? -1 : kest::core::OpenSharedRead(file));
        if (!progress.Valid()) {
            continue;
        }
        if (IsRunningDD(pid)) {
            found->progress = std::move(progress);
            found->pid = pid;
            running = true;
        } else {
            unlink(file);
        }
    }
    globfree(&matches);
    return running;
}

}  // namespace kest::disks

#endif
