// Staging the update's data on a volume: the archive decompressed when there is
// room, else moved, with what an earlier run left removed first and nothing
// half-written left behind.

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "commands/command.h"
#include "file_handles.h"
#include "file_io.h"
#include "path_parts.h"
#include "program_run.h"
#include "qlib_err.h"
#include "file_sync.h"
#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_data_stage.h"
#include "updt_report.h"
#include "unique_fd.h"

namespace {

struct Paths {
    std::string archive, tar, tarGz, packages, stagedPackages, indexdb, stagedIndexdb;
};

bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Removes a file or a whole folder; a missing one is fine.
bool Remove(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        if (QLIBCProcExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d remove %s fail [%m]", path.c_str());
            return false;
        }
    } else if (unlink(path.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d unlink %s fail [%m]", path.c_str());
        return false;
    }
    return true;
}

// Without a shell no path can change what the command does; the logged line
// only shows it. Across file systems mv would remove the source before its
// copy is on the target's medium: there the copy is synced first, and the
// source stays when it cannot be.
bool Move(const std::string &from, const std::string &to)
{
    struct stat source, target;
    const std::string folder = kest::base::PathFolder(to);
    if (lstat(from.c_str(), &source) != 0 || stat(folder.c_str(), &target) != 0 ||
        source.st_dev == target.st_dev) {
        const std::string text = "/bin/mv -f " + from + " " + to;
        return kest::updater::Execute(text, {"/bin/mv", "-f", from, to}) == 0;
    }
    kest::core::FileSystemHold held(folder);
    const std::string text = "/bin/cp -a " + from + " " + to;
    if (kest::updater::Execute(text, {"/bin/cp", "-a", from, to}) != 0) {
        Remove(to);
        return false;
    }
    if (!held.Sync()) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", folder.c_str());
        Remove(to);
        return false;
    }
    return Remove(from);
}

// What an earlier run left would otherwise be taken by the next boot, or
// packages would be moved into an old KestUpgradePackages.
bool RemoveEarlierRun(const Paths &paths)
{
    bool removed = true;
    for (const std::string *path :
         {&paths.tar, &paths.tarGz, &paths.stagedPackages, &paths.stagedIndexdb}) {
        removed = Remove(*path) && removed;
    }
    return removed;
}

// Whatever a failed stage may have produced goes, so that the next boot
// finds no half-written archive.
void CleanUp(const Paths &paths)
{
    for (const std::string *path : {&paths.tar, &paths.tarGz}) {
        if (Exists(*path) && unlink(path->c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d unlink %s fail [%m]", path->c_str());
        }
    }
    if (Exists(paths.stagedPackages) &&
        QLIBCProcExec("/bin/rm", "-rf", paths.stagedPackages.c_str(), nullptr, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d remove %s fail [%m]", paths.stagedPackages.c_str());
    }
}

bool HasRoom(const char *szVolume, int64_t extractKB, int64_t packageKB, int64_t indexdbKB)
{
    int64_t sum = extractKB + packageKB + indexdbKB;
    if (sum <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters %lld", static_cast<long long>(sum));
        return false;
    }
    struct statfs fs;
    if (statfs(szVolume, &fs) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to statfs %s [%m]", szVolume);
        return false;
    }
    uint64_t need = static_cast<uint64_t>(sum) + UPDT_DATA_STAGE_MARGIN_KB;
    uint64_t free = static_cast<uint64_t>(fs.f_bavail) *
                    static_cast<uint64_t>(static_cast<int32_t>(fs.f_bsize)) / 1024;
    if (need > free) {
        QLIB_LOG(LOG_ERR, "%s:%d Require %llu KB > free space %llu KB",
                 static_cast<unsigned long long>(need), static_cast<unsigned long long>(free));
        return false;
    }
    return true;
}

void WriteDecompressProgress(const std::string &tar, int64_t extractKB)
{
    struct stat st;
    int64_t bytes = stat(tar.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    UPDTSetProgress('C', UPDTDecompressProgress(bytes, extractKB));
}

// Waits up to a second for the end of a child, without the rest of the
// second once it has ended. SIGCHLD is blocked, so one that came before the
// wait is still pending.
void AwaitChild()
{
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    const timespec second = {1, 0};
    while (sigtimedwait(&child, nullptr, &second) < 0 && errno == EINTR) {
    }
}

bool Decompress(const Paths &paths, int64_t extractKB)
{
    QLIB_LOG(LOG_ERR, "%s:%d Decompress hda1.tgz to KestUpgrade.tar");
    const std::string text =
        std::string(UPDT_XZ_PROGRAM) + " -cd " + paths.archive + " > " + paths.tar;

    sigset_t child, saved;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &saved);
    // An end of an earlier child must not cut the first wait short.
    const timespec none = {0, 0};
    while (sigtimedwait(&child, nullptr, &none) > 0) {
    }

    bool done = false;
    // The staged archive is made here, never through a link left on the volume.
    kest::base::UniqueFd out(
        kest::core::OpenNoFollow(paths.tar.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kFd;
    options.outFd = out.Get();
    kest::core::Program xz;
    if (!out.Valid()) {
        QLIB_LOG(LOG_ERR, "%s:%d open %s fail [%m]", paths.tar.c_str());
        QLIB_LOG(LOG_ERR, "%s:%d UPDTExecute(%s) fail.", text.c_str());
    } else if (!xz.Start({UPDT_XZ_PROGRAM, "-cd", paths.archive}, options)) {
        kest::core::RunEnding ending = xz.Wait();
        errno = ending.error;
        if (ending.execFailed) {
            QLIB_LOG(LOG_ERR, "%s:%d exec %s fail [%m]", UPDT_XZ_PROGRAM);
            QLIB_LOG(LOG_ERR, "%s:%d UPDTExecute(%s) fail.", text.c_str());
        } else {
            QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCProcFork fail" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        }
    } else {
        out.Reset();
        const pid_t pid = xz.Pid();
        kest::core::RunEnding ending;
        while (!xz.Ended(&ending)) {
            WriteDecompressProgress(paths.tar, extractKB);
            AwaitChild();
        }
        done = ending.Succeeded();
        if (!ending.started) {
            // Without the child's state its end is unknown.
            errno = ending.error;
            QLIB_LOG(LOG_ERR, "%s:%d waitpid %d fail [%m]", static_cast<int>(pid));
        } else if (!done) {
            QLIB_LOG(LOG_ERR, "%s:%d UPDTExecute(%s) fail.", text.c_str());
        }
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return done;
}

}  // namespace

int UPDTStageData(const char *szWorkDir, const char *szVolume, int64_t extractKB,
                  int64_t packageExtractKB, int64_t indexdbExtractKB, int fForceDecompress)
{
    QLIB_ARG_CHECK(nullptr != szWorkDir, 0, -1);
    QLIB_ARG_CHECK(nullptr != szVolume, 0, -1);
    const std::string work = szWorkDir;
    const std::string volume = szVolume;
    const Paths paths = {
        work + "/" UPDT_PACKAGE_ARCHIVE,   volume + "/" UPDT_STAGED_TAR,
        volume + "/" UPDT_STAGED_TAR_GZ,   work + "/" UPDT_PACKAGE_PACKAGES,
        volume + "/" UPDT_STAGED_PACKAGES, work + "/" UPDT_PACKAGE_INDEXDB,
        volume + "/" UPDT_STAGED_INDEXDB,
    };

    // Held from before the staging writes: the upgrade reports success only
    // once what the next boot installs is on the volume's medium.
    kest::core::FileSystemHold target(volume);
    if (!RemoveEarlierRun(paths)) {
        CleanUp(paths);
        return -1;
    }
    if (Exists(paths.archive)) {
        bool staged = false;
        if (fForceDecompress || HasRoom(szVolume, extractKB, packageExtractKB, indexdbExtractKB)) {
            staged = Decompress(paths, extractKB);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Move hda1.tgz to KestUpgrade.tar.gz");
            staged = Move(paths.archive, paths.tarGz);
            if (!staged) {
                QLIB_LOG(LOG_ERR, "%s:%d UPDTExecute(%s) fail.",
                         ("/bin/mv -f " + paths.archive + " " + paths.tarGz).c_str());
            }
        }
        if (!staged) {
            CleanUp(paths);
            return -1;
        }
    }

    UPDTSetProgress('C', 70);
    if (Exists(paths.packages) && !Move(paths.packages, paths.stagedPackages)) {
        QLIB_LOG(LOG_ERR, "%s:%d mv packages to %s/KestUpgradePackages fail.", szVolume);
    }
    if (Exists(paths.indexdb) && !Move(paths.indexdb, paths.stagedIndexdb)) {
        QLIB_LOG(LOG_ERR, "%s:%d mv indexdb.tgz to %s/KestUpgradeIndexdb.tgz fail.", szVolume);
    }
    UPDTBackupSystemPatch(szWorkDir);
    if (!target.Sync()) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to sync %s, reason=[%m]", szVolume);
        CleanUp(paths);
        return -1;
    }
    return 0;
}
