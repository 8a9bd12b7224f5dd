#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include "core_clock.h"
#include "file_trust.h"
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_sem.h"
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
    kest::base::UniqueFd opened(
        folder.Valid() ? openat(folder.Get(), row.name,
                                O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644)
                       : -1);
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
    int id = -1;
    if (QLIBCSemGetFree(key, 0666, 0666, &id) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d semget fail (%s) errno = %m", file);
        return -1;
    }
    // The undo gives the unit back when the holder dies.
    struct sembuf take = {0, -1, SEM_UNDO};
    if (timeout == SPACE_LOCK_WAIT_FOREVER) {
        if (semop(id, &take, 1) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %X errno = %m\n", id);
            return -1;
        }
        return id;
    }
    // A wait of some seconds tries again every 50 ms, through core's pause
    // (which a test takes out of real time), until the pauses add up to it.
    struct sembuf tryTake = {0, -1, static_cast<short>(IPC_NOWAIT | SEM_UNDO)};
    const long long lastStep = timeout > 0 ? 20LL * timeout : 0;
    for (long long step = 0;; ++step) {
        if (semop(id, &tryTake, 1) == 0) {
            return id;
        }
        if (errno != EAGAIN) {
            QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %X errno = %m\n", id);
            return -1;
        }
        if (step == lastStep) {
            QLIB_ERR_SET(QLIB_ERR_TIMEOUT);
            return -1;
        }
        kest::core::PauseMillis(50);
    }
}
