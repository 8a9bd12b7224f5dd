// The progress files that mkfs, resize2fs and the disk dd wrapper keep under
// /tmp, and a setting published in /tmp: the input is the file's content,
// written where each reader looks for it.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file-systems/progress_file_path.h"
#include "fuzz_support.h"
#include "kest_disk.h"
#include "kest_fs.h"
#include "qlib_info.h"

namespace {

constexpr const char *kDevice = "/dev/vg1/volume_1";
constexpr const char *kDisk = "/dev/sda";
std::string ddProgress;

// A dd that waits on a FIFO for as long as this process runs, so that its
// progress file counts as one of a running copy.
pid_t StartIdleDD()
{
    std::string fifo = kest::fuzz::ScratchDir() + "/dd.in";
    mkfifo(fifo.c_str(), 0600);
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/dd", "dd", ("if=" + fifo).c_str(), "of=/dev/null",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // Held open for writing, never written: dd reads forever.
    static FILE *writer = fopen(fifo.c_str(), "w");
    (void)writer;
    return pid;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    pid_t dd = StartIdleDD();
    ddProgress = "/tmp/kestdd.sda." + std::to_string(dd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);

    char file[kest::disks::kProgressFilePathSize];
    kest::disks::ProgressFilePath("/tmp/mkfs.progress.", kDevice, file);
    kest::fuzz::WriteFile(file, content);
    uint64_t done = 0;
    uint64_t total = 0;
    KESTFSMkfsStatusGet(kDevice, &done, &total);

    kest::disks::ProgressFilePath("/tmp/resize2fs.progress.", kDevice, file);
    kest::fuzz::WriteFile(file, content);
    kest::disks::ReadProgressPercent(file);

    kest::fuzz::WriteFile(ddProgress, content);
    uint64_t doneMiB = 0;
    uint64_t totalMiB = 0;
    KEST_FUZZ_CHECK(KESTDiskDDProgressGet(kDisk, &doneMiB, &totalMiB) >= -1);

    kest::fuzz::WriteFile("/tmp/fuzzsetting", content);
    const size_t room = size > 0 ? data[0] % 64 + 1 : 1;
    std::unique_ptr<char[]> line(new char[room]);
    if (QLIBCINFOGetKeyValFromTmp("fuzzsetting", line.get(), static_cast<int>(room)) == 0) {
        KEST_FUZZ_CHECK(strnlen(line.get(), room) < room);
    }
    return 0;
}
