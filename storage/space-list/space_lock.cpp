#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include "unique_fd.h"
#include "file_io.h"
#include "kest_space.h"
#include "shared_names.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_sem.h"
#include "commands/storage_command.h"

namespace {

struct LockRow {
    int bit;
    const char *file;
};

// Looked up by the exact bit: a value of several bits names no lock.
constexpr LockRow kLocks[] = {
    {SPACE_LOCK_BATCH, SPACE_LOCK_FOLDER "/action_batch.lock"},
    {SPACE_LOCK_SERVICE, SPACE_LOCK_FOLDER "/action_service.lock"},
    {SPACE_LOCK_LVM_VG, SPACE_LOCK_FOLDER "/action_lvm_vg.lock"},
    {SPACE_LOCK_ISCSI_PROGRESS, SPACE_LOCK_FOLDER "/action_iscsi_progress.lock"},
    {SPACE_LOCK_ISCSI_LUN_CONF, SPACE_LOCK_FOLDER "/action_iscsi_lun_conf.lock"},
    {SPACE_LOCK_ISCSI_TRG_CONF, SPACE_LOCK_FOLDER "/action_iscsi_trg_conf.lock"},
    {SPACE_LOCK_ISCSI_MAPPING_CONF, SPACE_LOCK_FOLDER "/action_iscsi_mapping_conf.lock"},
    {SPACE_LOCK_ISCSI_ACL_CONF, SPACE_LOCK_FOLDER "/action_iscsi_acl_conf.lock"},
    {SPACE_LOCK_LUNBKPFILE_CONF, SPACE_LOCK_FOLDER "/action_lunbkpfile_conf.lock"},
    {SPACE_LOCK_ISCSI_FAMILY_CONF, SPACE_LOCK_FOLDER "/action_iscsi_family_conf.lock"},
    {SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS, SPACE_LOCK_FOLDER "/action_iscsi_snapshot_progress.lock"},
    {0, nullptr},
};

const char *LockFileOf(int bit)
{
    for (const LockRow *row = kLocks; row->file != nullptr; ++row) {
        if (row->bit == bit) {
            return row->file;
        }
    }
    return nullptr;
}

// The key of the lock file, which is made when missing: never through a
// link, never emptied (other processes key their semaphores by it).
key_t KeyOf(const char *file)
{
    kest::base::UniqueFd made;
    if (access(file, F_OK) != 0) {
        made.Reset(kest::core::OpenNoFollow(file, O_WRONLY | O_CREAT, 0666));
        if (!made.Valid()) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to fopen(%s), errno=%m", file);
            return -1;
        }
    }
    key_t key = ftok(file, 0);
    if (key == -1) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to ftok(%s), errno=%m", file);
    }
    return key;
}

}  // namespace

int KESTSpaceLock(int lockBit, int timeout)
{
    kest::storage::RunCommand({"/bin/mkdir", "-p", "/tmp/space/lock"});
    const char *file = LockFileOf(lockBit);
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    key_t key = KeyOf(file);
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
    struct timespec wait = {timeout > 0 ? timeout : 0, 0};
    if (semtimedop(id, &take, 1, &wait) != 0) {
        if (errno == EAGAIN) {
            QLIB_ERR_SET(QLIB_ERR_TIMEOUT);
            return -1;
        }
        QLIB_LOG(LOG_ERR, "%s:%d semop fail semid %X errno = %m\n", id);
        return -1;
    }
    return id;
}
