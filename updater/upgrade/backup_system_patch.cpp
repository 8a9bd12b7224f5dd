#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "file_sync.h"
#include "full_io.h"
#include "kest_disk.h"
#include "kest_system.h"
#include "owned_ptr.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "unique_fd.h"
#include "updt_data_stage.h"
#include "updt_mount.h"

namespace {

using Names = const char (*)[KEST_SYSTEM_PATCH_FILE_SLOT];

// The copy in place, the new one made beside it, and where the old one goes
// on a kernel that cannot exchange two folders.
constexpr const char *kFolder = UPDT_SCRATCH_ROOT UPDT_SYSTEM_PATCH_DIR;
constexpr const char *kFresh = UPDT_SCRATCH_ROOT UPDT_SYSTEM_PATCH_DIR ".new";
constexpr const char *kAside = UPDT_SCRATCH_ROOT UPDT_SYSTEM_PATCH_DIR ".old";

bool Exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// The bytes the files take on their file system; -1 when one cannot be
// examined.
long long Allocated(const std::string &work, Names names, int count)
{
    long long bytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string path = work + "/" + names[i];
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d can't stat file %s", path.c_str());
            return -1;
        }
        bytes += static_cast<long long>(st.st_blocks) * 512;
    }
    return bytes;
}

// The bytes the regular files at the folder's top take.
long long AllocatedIn(const char *folder)
{
    long long bytes = 0;
    kest::base::OwnedPtr<DIR, closedir> dir(opendir(folder));
    while (struct dirent *entry = dir ? readdir(dir.get()) : nullptr) {
        struct stat st;
        if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            bytes += static_cast<long long>(st.st_blocks) * 512;
        }
    }
    return bytes;
}

// Where the new copy can be made: beside the old one, or, on a system
// partition without room for both, only once the old one is gone. The
// room is only logged, as ever, and the copy tried either way.
enum class Room { kBeside, kInPlaceOfTheOld };

Room JudgeRoom(const std::string &work, Names names, int count)
{
    struct statfs fs;
    if (statfs(UPDT_SCRATCH_ROOT, &fs) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to statfs %s", UPDT_SCRATCH_ROOT);
        QLIB_LOG(LOG_ERR, "%s:%d not enough space for backup kest image.");
        return Room::kBeside;
    }
    long long need = Allocated(work, names, count);
    if (need < 0) {
        return Room::kBeside;
    }
    long long room = static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_bsize);
    if (room >= need) {
        return Room::kBeside;
    }
    QLIB_LOG(LOG_ERR, "%s:%d not enough space.");
    // Where even the old one's room does not make enough, the copy fails
    // with the old one still there.
    return room + AllocatedIn(kFolder) >= need ? Room::kInPlaceOfTheOld : Room::kBeside;
}

bool RemoveTree(const char *path)
{
    int status = QLIBCProcExec("/bin/rm", "-rf", path, nullptr, nullptr);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to clear kest boot folder (%s). WEXITSTATUS()=%d", path,
                 status);
    }
    return status == 0;
}

// What a cut run left: a new copy not yet in place goes; an old one moved
// aside, with nothing in its place yet, comes back.
void SettleLeftovers()
{
    if (!Exists(kFolder) && Exists(kAside) && rename(kAside, kFolder) == 0) {
        kest::core::SyncFolderOf(kFolder);
    }
    if (Exists(kFresh)) {
        RemoveTree(kFresh);
    }
    if (Exists(kAside)) {
        RemoveTree(kAside);
    }
}

// The two files hold the same bytes. Read here, two small buffers at a time:
// a checksum program started for each side cost more than the copies.
bool SameBytes(const std::string &one, const std::string &other)
{
    constexpr size_t kChunk = 8192;
    kest::base::UniqueFd a(open(one.c_str(), O_RDONLY | O_CLOEXEC));
    kest::base::UniqueFd b(open(other.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa, sb;
    if (!a.Valid() || !b.Valid() || fstat(a.Get(), &sa) != 0 || fstat(b.Get(), &sb) != 0 ||
        sa.st_size != sb.st_size) {
        return false;
    }
    std::unique_ptr<char[]> buffers(new (std::nothrow) char[2 * kChunk]);
    if (!buffers) {
        return false;
    }
    for (off_t left = sa.st_size; left > 0;) {
        const size_t want = left < static_cast<off_t>(kChunk) ? static_cast<size_t>(left) : kChunk;
        const ssize_t wanted = static_cast<ssize_t>(want);
        if (kest::base::ReadFull(a.Get(), buffers.get(), want) != wanted ||
            kest::base::ReadFull(b.Get(), buffers.get() + kChunk, want) != wanted ||
            memcmp(buffers.get(), buffers.get() + kChunk, want) != 0) {
            return false;
        }
        left -= static_cast<off_t>(want);
    }
    return true;
}

// Each copy read back and found to be the file it was made from.
bool CopiesAreTheFiles(const std::string &work, Names names, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string file = work + "/" + names[i];
        const std::string copy = std::string(kFresh) + "/" + names[i];
        if (!SameBytes(file, copy)) {
            QLIB_LOG(LOG_ERR, "%s:%d %s is not what %s holds", copy.c_str(), file.c_str());
            return false;
        }
    }
    return true;
}

// The whole new copy takes the old one's name: by exchanging the two, or,
// where the kernel cannot, by moving the old one aside first (a run after a
// cut between the two renames moves it back). What stood there is at
// `*leftover` then.
bool PutInPlace(const char **leftover)
{
    *leftover = nullptr;
    if (!Exists(kFolder)) {
        return rename(kFresh, kFolder) == 0;
    }
    if (renameat2(AT_FDCWD, kFresh, AT_FDCWD, kFolder, RENAME_EXCHANGE) == 0) {
        *leftover = kFresh;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (rename(kFolder, kAside) != 0) {
        return false;
    }
    if (rename(kFresh, kFolder) != 0) {
        int error = errno;
        rename(kAside, kFolder);
        errno = error;
        return false;
    }
    *leftover = kAside;
    return true;
}

void SayWhatIsKept(bool oldRemoved)
{
    if (oldRemoved || !Exists(kFolder)) {
        QLIB_LOG(LOG_ERR, "%s:%d %s holds no copy for System Migration now", kFolder);
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d the earlier copy in %s is kept", kFolder);
    }
}

void Copy(const std::string &work, Names names, int count)
{
    SettleLeftovers();
    bool oldRemoved = false;
    if (JudgeRoom(work, names, count) == Room::kInPlaceOfTheOld && Exists(kFolder)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d %s has no room for a new copy beside the earlier one: the earlier one is "
                 "removed first",
                 UPDT_SCRATCH_ROOT);
        oldRemoved = RemoveTree(kFolder);
    }
    int status = QLIBCProcExec("/bin/mkdir", "-p", kFresh, nullptr, nullptr);
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to create kest boot folder (%s). WEXITSTATUS()=%d", kFresh,
                 status);
        QLIB_LOG(LOG_ERR, "%s:%d fail to make kest boot folder (%s).", kFresh);
        SayWhatIsKept(oldRemoved);
        return;
    }
    // Held from before the copies: a writeback of any of them that fails is
    // reported by the sync.
    kest::core::FileSystemHold partition(kFresh);
    for (int i = 0; i < count; ++i) {
        const std::string file = work + "/" + names[i];
        status = QLIBCProcExec("/bin/cp", "-f", file.c_str(), kFresh, nullptr);
        if (status != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d",
                     file.c_str(), kFolder, status);
            QLIB_LOG(LOG_ERR, "%s:%d fail to back up image to %s", kFolder);
            RemoveTree(kFresh);
            SayWhatIsKept(oldRemoved);
            return;
        }
    }
    const char *leftover = nullptr;
    if (!partition.Sync()) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", kFresh);
    } else if (CopiesAreTheFiles(work, names, count) && PutInPlace(&leftover)) {
        // The new name on the medium before the old copy goes; else a
        // later run settles what is left.
        if (!kest::core::SyncFolderOf(kFolder)) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", kFolder);
            return;
        }
        if (leftover != nullptr) {
            RemoveTree(leftover);
        }
        QLIB_LOG(LOG_ERR, "%s:%d successfully backup image for System Migration in path (%s).",
                 kFolder);
        return;
    }
    QLIB_LOG(LOG_ERR, "%s:%d fail to back up image to %s", kFolder);
    RemoveTree(kFresh);
    SayWhatIsKept(oldRemoved);
}

}  // namespace

void UPDTBackupSystemPatch(const char *szWorkDir)
{
    char names[1024 / KEST_SYSTEM_PATCH_FILE_SLOT][KEST_SYSTEM_PATCH_FILE_SLOT];
    memset(names, 0, sizeof names);
    int count = 0;
    char device[32] = "";
    if (szWorkDir == nullptr || KESTSystemPatchFileGet(&names[0][0], sizeof names, &count) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to get system patch file names");
    } else if (KESTDiskSysDevicePathGet(device, sizeof device) != 0 ||
               UPDTMountRoot(device, UPDT_SCRATCH_ROOT) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to mount root partition at %s", UPDT_SCRATCH_ROOT);
    } else {
        if (count > static_cast<int>(sizeof names / sizeof names[0])) {
            count = sizeof names / sizeof names[0];
        }
        Copy(szWorkDir, names, count);
    }
    UPDTUmount(UPDT_SCRATCH_ROOT);
}
