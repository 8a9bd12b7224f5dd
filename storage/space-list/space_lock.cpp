#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "file_trust.h"
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "root_semaphore.h"
#include "shared_names.h"
#include "space_state_folder.h"
#include "unique_fd.h"

namespace {

struct LockRow {
    int bit;
    const char *name;  // in the lock folder
};

// Looked up by the exact bit: a value of several bits names no lock.
constexpr LockRow kLocks[] = {
    {SPACE_LOCK_BATCH, "action_batch.lock"},
    {SPACE_LOCK_SERVICE, "action_service.lock"},
    {SPACE_LOCK_LVM_VG, "action_lvm_vg.lock"},
    {SPACE_LOCK_ISCSI_PROGRESS, "action_iscsi_progress.lock"},
    {SPACE_LOCK_ISCSI_LUN_CONF, "action_iscsi_lun_conf.lock"},
    {SPACE_LOCK_ISCSI_TRG_CONF, "action_iscsi_trg_conf.lock"},
    {SPACE_LOCK_ISCSI_MAPPING_CONF, "action_iscsi_mapping_conf.lock"},
    {SPACE_LOCK_ISCSI_ACL_CONF, "action_iscsi_acl_conf.lock"},
    {SPACE_LOCK_LUNBKPFILE_CONF, "action_lunbkpfile_conf.lock"},
    {SPACE_LOCK_ISCSI_FAMILY_CONF, "action_iscsi_family_conf.lock"},
    {SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS, "action_iscsi_snapshot_progress.lock"},
    {0, nullptr},
};

const LockRow *LockOf(int bit)
{
    for (const LockRow *row = kLocks; row->name != nullptr; ++row) {
        if (row->bit == bit) {
            return row;
        }
    }
    return nullptr;
}

// The lock folder: root's own in root's own /tmp/space, each made afresh in
// the place of anything else, so that nobody else can lay or swap a lock file
// there. Its descriptor, or -1.
int OpenLockFolder()
{
    if (KESTSpaceTmpFolderCreate() != 0) {
        return -1;
    }
    return kest::core::OpenSharedFolder(SPACE_LOCK_FOLDER, 0755);
}

// The key of the lock file, which is made when missing: in the lock folder
// through its descriptor, never through a link, never emptied (other
// processes key their semaphores by it). The key is that of the file opened
// here, whatever its name holds by then.
key_t KeyOf(const LockRow &row, const char *file)
{
    kest::base::UniqueFd folder(OpenLockFolder());
    const int flags = O_WRONLY | O_NONBLOCK;
    kest::base::UniqueFd opened(
        folder.Valid()
            ? kest::core::OpenNoFollowAt(folder.Get(), row.name, flags | O_CREAT | O_EXCL, 0644)
            : -1);
    // A file made here is 0644 whatever the umask.
    if (opened.Valid() && fchmod(opened.Get(), 0644) != 0) {
        opened.Reset();
    } else if (!opened.Valid() && folder.Valid() && errno == EEXIST) {
        opened.Reset(kest::core::OpenNoFollowAt(folder.Get(), row.name, flags));
    }
    if (!opened.Valid()) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to fopen(%s), errno=%m", file);
        return -1;
    }
    key_t key = ftok(kest::storage::DescriptorPath(opened.Get()).c_str(), 0);
    if (key == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to ftok(%s), errno=%m", file);
    }
    return key;
}

}  // namespace

int KESTSpaceLock(int lockBit, int timeout)
{
    const LockRow *row = LockOf(lockBit);
    if (row == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::string path = std::string(SPACE_LOCK_FOLDER "/") + row->name;
    const char *file = path.c_str();
    key_t key = KeyOf(*row, file);
    if (key == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to ftok(%s), errno=%m", file);
        return -1;
    }
    // Root's own set alone: one that anyone else may reach would let them
    // hold the lock or free it for two holders.
    int id = kest::core::RootSemaphore(key);
    if (id < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d semget fail (%s) errno = %m", file);
        return -1;
    }
    const bool longest = timeout == SPACE_LOCK_WAIT_FOREVER;
    kest::core::WaitBound bound(longest ? SPACE_LOCK_LONGEST_WAIT
                                        : static_cast<unsigned>(timeout > 0 ? timeout : 0));
    switch (kest::core::TakeRootSemaphore(id, bound)) {
    case kest::core::SemTake::kTaken:
        return id;
    case kest::core::SemTake::kTimedOut:
        if (longest) {
            QLIB_LOG(LOG_ERR, "%s:%d %s not given back within %d s", file, SPACE_LOCK_LONGEST_WAIT);
        }
        QLIB_ERR_SET(QLIB_ERR_TIMEOUT);
        return -1;
    case kest::core::SemTake::kFailed:
        break;
    }
    QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %X errno = %m\n", id);
    return -1;
}
