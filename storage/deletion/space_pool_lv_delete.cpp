/*
 * Removes one volume from a pool's volume group, together with its entry in the pool's metadata.
 * The names are checked before the lock is taken, and both removals run under it. If LVM fails,
 * the volume's node and mapper device are removed by hand; that failure and one in the metadata
 * are only logged, so -1 means bad arguments or no lock.
 */
#include <cctype>
#include <cstring>
#include <string>

#include "kest_lvm.h"
#include "kest_space.h"
#include "kest_space_delete.h"
#include "kest_space_pool.h"
#include "lvm/lvm_groups.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

constexpr int kLockTimeout = 10;

// The names the pools give their volumes: what a manual removal may reach.
bool IsVolumeName(const std::string &name)
{
    // An empty name would point the rm -rf in CleanUpByHand at the pool's own directory.
    if (name.empty()) {
        return false;
    }
    // Taken as unsigned char because isalnum is undefined for other negative values. Slashes and
    // dots are refused, which keeps the path inside the pool, and so are hyphens, which device
    // mapper doubles in its names.
    for (unsigned char c : name) {
        if (!isalnum(c) && c != '_') {
            return false;
        }
    }
    return true;
}

// What lvremove should have taken: the volume's node and its mapper device.
void CleanUpByHand(const std::string &pool, const std::string &name)
{
    kest::storage::RunCommand({"/bin/rm", "-rf", pool + "/" + name});
    // The substr(5) drops "/dev/", so /dev/vg1 and volume_1 give /dev/mapper/vg1-volume_1.
    kest::storage::RunCommand(
        {"/sbin/dmsetup", "remove", "/dev/mapper/" + pool.substr(5) + "-" + name},
        "/var/log/dmsetup_remove_log");
}

}  // namespace

int KESTSpacePoolLvDelete(const char *szPoolPath, const char *szDevPath)
{
    if (szPoolPath == nullptr || szDevPath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::string name = kest::base::PathName(szDevPath);
    if (!kest::storage::IsGroupPath(szPoolPath) || !IsVolumeName(name)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int lock = KESTSpaceLock(SPACE_LOCK_LVM_VG, kLockTimeout);
    if (lock < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d lock 'storage manager failed, kesterr=" QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    if (KESTLvmLvRemove(szPoolPath, name.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove lv '%s' of space: %s", name.c_str(), szPoolPath);
        CleanUpByHand(szPoolPath, name);
    }
    if (KESTSpacePoolMetaDelete(szPoolPath, name.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to delete meta of lv '%s' of space: %s", name.c_str(),
                 szPoolPath);
    }
    KESTSpaceUnlock(lock);
    return 0;
}
