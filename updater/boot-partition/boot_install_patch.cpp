#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "boot_replace.h"
#include "boot_state.h"
#include "commands/command.h"
#include "file_handles.h"
#include "file_io.h"
#include "file_trust.h"
#include "program_run.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "updt_cksum_list.h"
#include "updt_exec.h"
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

    // Replaces target whole with what was collected: cp reads it through
    // the descriptor on its standard input, a path nobody else can change.
    bool CopyTo(const std::string &target, kest::core::RunOptions options) const
    {
        options.inputFd = fd_.Get();
        return fd_.Valid() && ReplaceByCopy("/proc/self/fd/0", target, options);
    }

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
        if (fRepair && sameBuild &&
            UPDTReplaceChecksumLine(KEST_CKSUM_LIST_NAME, kPartitionList, record.file) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to get update [%s] to checksum.kest.", record.file);
            return -1;
        }
        if (!ReplaceByCopy(record.file, std::string(KEST_BOOT_MOUNT_POINT "/") + record.file,
                           AsShellDid())) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to install patch.");
            return -1;
        }
    }
    if (!fRepair) {
        // The list goes in whole as the images do: a part of it would fail
        // every later verification.
        if (!merge.CopyTo(kPartitionList, AsShellDid())) {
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
    return 0;
}
