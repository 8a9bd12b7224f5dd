#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "boot_replace.h"
#include "boot_restore_mark.h"
#include "boot_room.h"
#include "boot_state.h"
#include "commands/command.h"
#include "file_handles.h"
#include "file_io.h"
#include "file_sync.h"
#include "file_trust.h"
#include "program_run.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "updt_cksum_list.h"
#include "updt_exec.h"
#include "updt_message.h"
#include "updt_patch.h"
#include "updt_version.h"
#include "updt_workdir.h"

using namespace updt::boot;

namespace {

constexpr const char *kPartitionList = KEST_BOOT_MOUNT_POINT "/" KEST_CKSUM_LIST_NAME;

// The merge file collects the package's lines of the images installed in
// this run. It is root's own file at its name in /tmp (anything else there
// is exchanged out for a fresh one, the name never left free), and what it
// collected is read back through the same descriptor.
class MergeFile {
public:
    explicit MergeFile(bool collect)
    {
        if (collect) {
            fd_.Reset(kest::core::OpenSharedWrite(KEST_CKSUM_MERGE_FILE,
                                                  O_RDWR | O_TRUNC | O_APPEND, 0644));
        }
    }

    // Appends the package's lines that name the image, as grep finds them.
    bool AddLinesOf(const char *szFile) const
    {
        return fd_.Valid() &&
               kest::updater::Run({"/bin/grep", "-i", szFile, KEST_CKSUM_LIST_NAME}, fd_.Get())
                   .Succeeded();
    }

    // What was collected, for a program that reads it from standard input
    // (as /proc/self/fd/0: a path nobody else can change). -1 without it.
    int Fd() const { return fd_.Get(); }

private:
    kest::base::UniqueFd fd_;
};

// The copies and the sync speak on the updater's own output: what they
// complain of belongs in the updater's log, beside the step that ran them.
kest::core::RunOptions AsShellDid()
{
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kKeepCallerStandard;
    return options;
}

unsigned long long KiB(uint64_t bytes, bool up)
{
    return static_cast<unsigned long long>(up ? (bytes + 1023) / 1024 : bytes / 1024);
}

// How this install writes the partition: each file beside its old one when
// there is room for that, else in place; and, when this run saved what it
// replaces, marked for a later run from before the first write until the
// whole set is in.
class Install {
public:
    // Before anything is written: the room, and the mark. False (logged)
    // when the images cannot be written so.
    bool Prepare(bool listWritten)
    {
        std::vector<Planned> planned;
        for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
            const PATCHINFO &record = gPatchInfo[i];
            if (record.fneedupdate && strcmp(record.file, KEST_CKSUM_LIST_NAME) != 0) {
                planned.push_back(
                    {record.file, std::string(KEST_BOOT_MOUNT_POINT "/") + record.file});
            }
        }
        // The package's list is as long as any list made from it.
        if (listWritten) {
            planned.push_back({KEST_CKSUM_LIST_NAME, kPartitionList});
        }
        // What a cut left under the temporary names only takes room.
        for (const Planned &file : planned) {
            RemoveLeftReplacements(file.to);
        }
        Room room;
        if (!RoomFor(KEST_BOOT_MOUNT_POINT, planned, &room)) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to tell the room on %s for the images, reason=[%m]",
                     KEST_BOOT_MOUNT_POINT);
            return false;
        }
        if (room.fit == Fit::kNone) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d the boot partition has %llu KB free and the new images need %llu KB "
                     "more than the old ones: nothing is installed",
                     KiB(room.freeBytes, false), KiB(room.growthBytes, true));
            UPDTSetMessage(UPDT_MESSAGE_BOOT_ROOM);
            return false;
        }
        inPlace_ = room.fit == Fit::kGrowthOnly;
        // Written in place, the images can be put back only from saved
        // copies: a group update, which saves nothing where each file goes
        // in whole, saves them now, before the first write.
        if (inPlace_ && !gBackedUp && !gTouched) {
            QLIB_LOG(LOG_WARNING,
                     "%s:%d the boot partition has %llu KB free, not the %llu KB a second copy "
                     "of the images needs: the images on it are saved first",
                     KiB(room.freeBytes, false), KiB(room.twoCopiesBytes, true));
            if (KESTBootBackupPatch() != 0) {
                QLIB_LOG(LOG_ERR,
                         "%s:%d the images on the boot partition could not be saved to put back "
                         "should they be written in place: nothing is installed");
                UPDTSetMessage(UPDT_MESSAGE_BOOT_SAVE_ROOM);
                return false;
            }
        }
        if (const char *unsaved = Unsaved()) {
            if (inPlace_) {
                QLIB_LOG(LOG_ERR,
                         "%s:%d the boot partition has %llu KB free, not the %llu KB a second "
                         "copy of the images needs, and no copy of %s was saved to put back "
                         "should they be written in place: nothing is installed",
                         KiB(room.freeBytes, false), KiB(room.twoCopiesBytes, true), unsaved);
                UPDTSetMessage(UPDT_MESSAGE_BOOT_SAVE_ROOM);
                return false;
            }
            // Each file goes in whole; without a whole saved set there is
            // nothing to mark.
            return true;
        }
        if (inPlace_) {
            QLIB_LOG(LOG_WARNING,
                     "%s:%d the boot partition has %llu KB free, not the %llu KB a second copy "
                     "of the images needs: they are written in place, the saved ones kept to "
                     "put back",
                     KiB(room.freeBytes, false), KiB(room.twoCopiesBytes, true));
        }
        marked_ = MarkForRestore();
        return marked_;
    }

    // An image in: from its first write on, the restore has something to
    // undo.
    bool Write(const std::string &from, const std::string &to) const
    {
        gTouched = true;
        return inPlace_ ? WriteInPlace(from, to, AsShellDid())
                        : ReplaceByCopy(from, to, AsShellDid());
    }

    // The list collected in the merge file, in as the images went.
    bool WriteList(const MergeFile &merge) const
    {
        gTouched = true;
        kest::core::RunOptions options = AsShellDid();
        options.inputFd = merge.Fd();
        return merge.Fd() >= 0 &&
               (inPlace_ ? WriteInPlace("/proc/self/fd/0", kPartitionList, options)
                         : ReplaceByCopy("/proc/self/fd/0", kPartitionList, options));
    }

    // The whole new set is in: an earlier run's pending set would now put
    // back images older than those it replaced.
    bool Done() const
    {
        for (const RestoreMark &pending : gPendingMarks) {
            QLIB_LOG(LOG_WARNING,
                     "%s:%d the new images are all in: the restore mark of %s is removed",
                     RunOfMark(pending).c_str());
        }
        return (!marked_ && gPendingMarks.empty()) || ClearRestoreMark(true);
    }

private:
    bool inPlace_ = false;
    bool marked_ = false;
};

}  // namespace

int KESTBootInstallPatch(int fRepair)
{
    UPDT_VERSION_INFO running = {};
    UPDT_VERSION_INFO package = {};
    int code = -1;
    if (UPDTReadSysVersion("/", &running, &code) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get sys (/) info");
        return code != 0 ? code : -1;
    }
    if (UPDTReadPatchVersion(gszWorkDir, &package, &code) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get patch (%s) info", gszWorkDir);
        return code != 0 ? code : -1;
    }
    // A repair of the same build mends the partition's own list line by
    // line; across builds its list is left as it is.
    bool sameBuild = running.build == package.build;
    Install install;
    if (!install.Prepare(!fRepair || sameBuild)) {
        return -1;
    }
    MergeFile merge(!fRepair);
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        const PATCHINFO &record = gPatchInfo[i];
        if (!record.fneedupdate || strcmp(record.file, KEST_CKSUM_LIST_NAME) == 0) {
            continue;
        }
        if (!fRepair && !merge.AddLinesOf(record.file)) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to get checksum. [/bin/grep -i %s %s >> %s]", record.file,
                     KEST_CKSUM_LIST_NAME, KEST_CKSUM_MERGE_FILE);
            return -1;
        }
        if (fRepair && sameBuild) {
            gTouched = true;
            if (UPDTReplaceChecksumLine(KEST_CKSUM_LIST_NAME, kPartitionList, record.file) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Fail to get update [%s] to checksum.kest.", record.file);
                return -1;
            }
        }
        if (!install.Write(record.file, std::string(KEST_BOOT_MOUNT_POINT "/") + record.file)) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to install patch.");
            return -1;
        }
    }
    if (!fRepair) {
        // The list goes in as the images do: a part of it would fail every
        // later verification.
        if (!install.WriteList(merge)) {
            QLIB_LOG(
                LOG_ERR, "%s:%d Cmd [%s] fail, ret = %d [%m]",
                (std::string("/bin/cp -f ") + KEST_CKSUM_MERGE_FILE + " " + kPartitionList).c_str(),
                -1);
            return -1;
        }
    }
    const char *sync = "/bin/sync";
    kest::core::RunEnding synced = kest::core::Run({sync}, AsShellDid());
    if (!synced.Succeeded()) {
        QLIB_LOG(LOG_ERR, "%s:%d Cmd [%s] fail, ret = %d", sync,
                 synced.started ? synced.status : -1);
        return -1;
    }
    // The whole new set is in: a later run must not put the old one back.
    return install.Done() ? 0 : -1;
}
