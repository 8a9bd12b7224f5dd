/*
 * Makes an ext2 image, attaches it to a device node and moves files in and out through short
 * private mounts. Write, Remove and Files all go through Mounted, which mounts the node, runs the
 * given body and unmounts again, so nothing stays mounted between calls. They share one mount
 * point, so one body must not start another. Two free functions look at kernel state: mount points
 * and semaphores.
 */
#include "support/updater/boot_partition.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kPrivateMount = "/.sandbox/bootpart";

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

BootPartition::BootPartition(uint64_t bytes, const std::string &node)
{
    // The process id and the counter keep image names apart, both between processes and between
    // partitions made in one process.
    static int made = 0;
    image_ =
        "/.sandbox/bootpart-" + std::to_string(getpid()) + "-" + std::to_string(made++) + ".img";
    if (!InSandbox()) {
        throw std::runtime_error("the boot partition is made only inside kest-sandbox");
    }
    sandbox::MakeFilesystemImage(image_, bytes, "ext2");
    loop_ = std::make_unique<sandbox::LoopDevice>(image_, node);
}

BootPartition::~BootPartition()
{
    // The loop device is released before its image is unlinked.
    loop_.reset();
    unlink(image_.c_str());
}

// The body gets the mount point with a trailing slash, so it can append a file name directly.
template <typename Body>
void BootPartition::Mounted(Body body)
{
    sandbox::MakeDirs(kPrivateMount);
    if (mount(loop_->Node().c_str(), kPrivateMount, "ext2", 0, nullptr) != 0) {
        Fail("mount " + loop_->Node());
    }
    // The body's exception must not leave the partition mounted. The result of this umount is
    // ignored so that the first error is the one reported.
    try {
        body(std::string(kPrivateMount) + "/");
    } catch (...) {
        umount(kPrivateMount);
        throw;
    }
    if (umount(kPrivateMount) != 0) {
        Fail("umount " + std::string(kPrivateMount));
    }
}

void BootPartition::Write(const std::map<std::string, std::string> &files)
{
    Mounted([&](const std::string &top) {
        for (const auto &[name, content] : files) {
            WriteFile(top + name, content);
        }
    });
}

void BootPartition::Remove(const std::string &name)
{
    Mounted([&](const std::string &top) {
        // A file that is already gone counts as removed.
        if (unlink((top + name).c_str()) != 0 && errno != ENOENT) {
            Fail("unlink " + name);
        }
    });
}

std::map<std::string, std::string> BootPartition::Files()
{
    std::map<std::string, std::string> files;
    Mounted([&](const std::string &top) {
        DIR *dir = opendir(top.c_str());
        if (dir == nullptr) {
            Fail("opendir " + top);
        }
        for (dirent *entry; (entry = readdir(dir)) != nullptr;) {
            struct stat st;
            std::string path = top + entry->d_name;
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                files[entry->d_name] = ReadFile(path);
            }
        }
        closedir(dir);
    });
    return files;
}

bool IsMountPoint(const std::string &path)
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // The mount point is the fifth field of a mountinfo line; the comparison is exact, so a
        // trailing slash in `path` prevents a match.
        if (fields >> id >> parent >> device >> root >> point && point == path) {
            return true;
        }
    }
    return false;
}

int SemaphoreValue(int key)
{
    // Flags of 0 only look the set up and never create it.
    int id = semget(static_cast<key_t>(key), 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

}  // namespace kest::test
