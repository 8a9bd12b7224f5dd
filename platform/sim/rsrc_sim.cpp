// The resource forks of the file-system simulation: on a volume marked HFS+
// (plat_fs_sim.h) a regular file's "<path>/rsrc" is an entry of a store in the
// simulation's state folder, kept by inode and birth time.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_sim_device.h"
#include "plat_fs_sim.h"
#include "plat_statfs.h"

namespace {

std::string StoreDir()
{
    return kest::fssim::StateDir() + "/rsrc";
}

// Where the simulation answers for "<path>/rsrc": the store entry of a
// regular file on an HFS+-marked volume, or the real path (not HFS+, or a
// folder, where "rsrc" is an ordinary name).
struct Fork {
    bool simulated = false;
    struct stat file = {};
    std::string prefix;  // of every store entry of this inode
    std::string entry;   // the entry of this file
};

// False with errno when the path cannot have a fork.
bool Locate(const char *path, int access, Fork *fork)
{
    if (path == nullptr) {
        errno = EFAULT;
        return false;
    }
    struct statfs fs;
    if (PlatStatfs(path, &fs) != 0) {
        return false;
    }
    if (PlatStatfsMagic(&fs) != HFSPLUS_SUPER_MAGIC) {
        return true;
    }
    struct statx sx;
    if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 ||
        stat(path, &fork->file) != 0) {
        return false;
    }
    if (S_ISDIR(fork->file.st_mode)) {
        return true;
    }
    if (!S_ISREG(fork->file.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (!(fork->file.st_mode & S_IXUSR) || faccessat(AT_FDCWD, path, access, AT_EACCESS) != 0) {
        errno = EACCES;
        return false;
    }
    fork->simulated = true;
    fork->prefix = std::to_string(static_cast<unsigned long long>(fork->file.st_dev)) + "." +
                   std::to_string(static_cast<unsigned long long>(fork->file.st_ino)) + ".";
    uint64_t sec = (sx.stx_mask & STATX_BTIME) ? static_cast<uint64_t>(sx.stx_btime.tv_sec) : 0;
    uint32_t nsec = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_nsec : 0;
    fork->entry =
        StoreDir() + "/" + fork->prefix + std::to_string(sec) + "." + std::to_string(nsec);
    return true;
}

// Drops the forks an earlier file of the same inode left behind.
void DropStale(const Fork &fork)
{
    DIR *dir = opendir(StoreDir().c_str());
    if (dir == nullptr) {
        return;
    }
    std::string own = fork.entry.substr(StoreDir().size() + 1);
    while (struct dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, fork.prefix.c_str(), fork.prefix.size()) == 0 &&
            own != entry->d_name) {
            unlink((StoreDir() + "/" + entry->d_name).c_str());
        }
    }
    closedir(dir);
}

bool MakeStore()
{
    const std::string dir = StoreDir();
    mkdir(kest::fssim::StateDir().c_str(), 0755);
    // Anyone who may write a file may write its fork.
    if (mkdir(dir.c_str(), 01777) != 0 && errno != EEXIST) {
        return false;
    }
    return chmod(dir.c_str(), 01777) == 0 || errno == EPERM;
}

}  // namespace

namespace kest::fssim::device {

int RsrcStat(const char *path, struct stat *st, bool *simulated)
{
    *simulated = true;
    Fork fork;
    if (!Locate(path, R_OK, &fork)) {
        return -1;
    }
    *simulated = fork.simulated;
    if (fork.simulated) {
        struct stat stored;
        *st = fork.file;
        st->st_size = stat(fork.entry.c_str(), &stored) == 0 ? stored.st_size : 0;
        st->st_blocks = (st->st_size + 511) / 512;
    }
    return 0;
}

FILE *RsrcOpen(const char *path, const char *mode, bool *simulated)
{
    *simulated = true;
    bool writes = mode != nullptr && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
    Fork fork;
    if (!Locate(path, writes ? W_OK : R_OK, &fork)) {
        return nullptr;
    }
    *simulated = fork.simulated;
    if (!fork.simulated) {
        return nullptr;
    }
    if (!writes) {
        FILE *file = fopen(fork.entry.c_str(), mode);
        return file != nullptr || errno != ENOENT ? file : fopen("/dev/null", mode);
    }
    if (!MakeStore()) {
        return nullptr;
    }
    DropStale(fork);
    FILE *file = fopen(fork.entry.c_str(), mode);
    if (file != nullptr) {
        fchmod(fileno(file), 0666);
    }
    return file;
}

}  // namespace kest::fssim::device
