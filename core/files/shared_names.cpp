/*
 * Keeps one read-only table of the fixed names that the subsystems share: folders, files, markers,
 * sockets, programs and semaphores. A row ties a name to its kind, to whether it is a whole name
 * or only the start of one, to a mode, a subsystem, an owner and a semaphore key. SharedNames() is
 * the way in from outside: it hands out the first row, and the caller steps on from there until it
 * meets the row whose name is null. Nothing here creates or checks what the names stand for.
 */
#include "shared_names.h"

namespace kest::core {

namespace {

// With this flag a row stands for exactly one name. With kPrefix it stands for a family: a row
// holding "/tmp/a." would cover "/tmp/a.1" and "/tmp/a.2" alike.
constexpr bool kName = false;
constexpr bool kPrefix = true;
// User id 0 is root on Linux. Each row carries it, the closing one included.
constexpr uid_t kRoot = 0;

// Rows are filled by position, so their values must keep the order of SharedName's fields. Modes
// need their leading 0 to be octal: 0644 is read and write for the owner, read for the rest. Where
// a semaphore's name is made from a key, the same key is repeated in the last column, and the two
// must change together. The null name closes the table, so new rows go above it; a walker must
// test the name before the kind, since that row also says kFile.
const SharedName kSharedNames[] = {
    {QLIB_LOCK_DIR, SharedKind::kFolder, kName, 0755, "core", kRoot, 0},
    {SPACE_TMP_FOLDER, SharedKind::kFolder, kName, 0755, "storage", kRoot, 0},
    {SPACE_LOCK_FOLDER, SharedKind::kFolder, kName, 0755, "storage", kRoot, 0},
    {KEST_BOOT_MOUNT_POINT, SharedKind::kFolder, kName, 0700, "updater", kRoot, 0},
    {KEST_PRIVATE_WORK_FOLDER, SharedKind::kFolder, kName, 0700, "core", kRoot, 0},

    {QLIB_INFO_TMP_PREFIX, SharedKind::kFile, kPrefix, 0644, "core", kRoot, 0},
    {UPDT_PROGRESS_FILE, SharedKind::kFile, kName, 0644, "updater", kRoot, 0},
    {UPDT_MESSAGE_FILE, SharedKind::kFile, kName, 0644, "updater", kRoot, 0},
    {KEST_CKSUM_OUTPUT, SharedKind::kFile, kName, 0644, "updater", kRoot, 0},
    {KEST_CKSUM_MERGE_FILE, SharedKind::kFile, kName, 0644, "updater", kRoot, 0},
    {KEST_FLASH_PADDED_COPY, SharedKind::kFile, kName, 0644, "updater", kRoot, 0},
    {KEST_SWAP_DISKS_COPY, SharedKind::kFile, kName, 0644, "disks", kRoot, 0},
    {KEST_EBOX_UNIT_SEQ_FILE, SharedKind::kFile, kName, 0644, "disks", kRoot, 0},
    {KEST_RAID_ADD_LOG, SharedKind::kFile, kName, 0644, "storage", kRoot, 0},
    {KEST_PARTITION_OUTPUT_PREFIX, SharedKind::kFile, kPrefix, 0644, "disks", kRoot, 0},
    {KEST_PARTITION_CREATE_OUTPUT_PREFIX, SharedKind::kFile, kPrefix, 0644, "disks", kRoot, 0},
    {VSPACE_LAYER_STATUS_FILE, SharedKind::kFile, kName, 0644, "storage", kRoot, 0},
    {VSPACE_LAYER_LOCK_FILE, SharedKind::kFile, kName, 0644, "storage", kRoot, 0},
    {KEST_SHARE_DB_PATH, SharedKind::kFile, kName, 0644, "shares", kRoot, 0},
    {KEST_SHARE_DB_TMP_BASE, SharedKind::kFile, kPrefix, 0644, "shares", kRoot, 0},
    {KEST_USER_DB_BASE, SharedKind::kFile, kPrefix, 0644, "shares", kRoot, 0},
    {KEST_USER_DB_TMP_BASE, SharedKind::kFile, kPrefix, 0644, "shares", kRoot, 0},
    {KEST_GROUP_DB_BASE, SharedKind::kFile, kPrefix, 0644, "shares", kRoot, 0},
    {KEST_GROUP_DB_TMP_BASE, SharedKind::kFile, kPrefix, 0644, "shares", kRoot, 0},
    {KEST_SHARE_ENC_EXPORT_PREFIX, SharedKind::kFile, kPrefix, 0600, "shares", kRoot, 0},
    {KEST_SCHED_TASKS_WORKING, SharedKind::kFile, kName, 0644, "scheduler", kRoot, 0},
    {KEST_SCHED_TASKS_SCRATCH, SharedKind::kFile, kPrefix, 0600, "scheduler", kRoot, 0},
    {KEST_DOMAIN_USER_PID_FILE, SharedKind::kFile, kName, 0644, "services", kRoot, 0},
    {KEST_DOMAIN_GROUP_PID_FILE, SharedKind::kFile, kName, 0644, "services", kRoot, 0},

    {KEST_HA_RUNNING_MARKER, SharedKind::kMarker, kName, 0644, "disks", kRoot, 0},
    {KEST_HA_NOT_RUNNING_MARKER, SharedKind::kMarker, kName, 0644, "disks", kRoot, 0},
    {KEST_SNAP_ORIGIN_MODULE_MARKER, SharedKind::kMarker, kName, 0644, "storage", kRoot, 0},
    {KEST_INDEX_MARKER, SharedKind::kMarker, kName, 0644, "shares", kRoot, 0},
    {KEST_NET_RECOVER_MARKER, SharedKind::kMarker, kName, 0644, "services", kRoot, 0},
    {KEST_NET_RECOVER_STATUS_MARKER, SharedKind::kMarker, kName, 0644, "services", kRoot, 0},

    {KEST_USB_TAB, SharedKind::kPeerFile, kName, 0644, "disks", kRoot, 0},
    {KEST_SATA_TAB, SharedKind::kPeerFile, kName, 0644, "disks", kRoot, 0},
    {KEST_CARD_READER_TAB, SharedKind::kPeerFile, kName, 0644, "disks", kRoot, 0},
    {KEST_USB_GUID_TAB, SharedKind::kPeerFile, kName, 0644, "disks", kRoot, 0},
    {KEST_ESATA_GUID_TAB, SharedKind::kPeerFile, kName, 0644, "disks", kRoot, 0},
    {KEST_USB_APPLY_STATE, SharedKind::kPeerFile, kName, 0644, "disks", kRoot, 0},
    {KEST_MKFS_PROGRESS_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "disks", kRoot, 0},
    {KEST_RESIZE_PROGRESS_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "disks", kRoot, 0},
    {KEST_DD_PROGRESS_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "disks", kRoot, 0},
    {KEST_VOLUME_SIZE_HINT_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "storage", kRoot, 0},

    {KEST_FINDEX_SOCKET, SharedKind::kPeerSocket, kName, 0, "shares", kRoot, 0},
    {KEST_WEBFM_FOLDER, SharedKind::kPeerFolder, kName, 0, "services", kRoot, 0},
    {KEST_SCHED_TASK_RUNNER, SharedKind::kProgram, kName, 0755, "scheduler", kRoot, 0},

    {SPACE_LOCK_SEM_NAME, SharedKind::kSemaphore, kPrefix, 0600, "storage", kRoot, 0},
    {KEST_SEM_NAME(KEST_BOOT_SEM_KEY), SharedKind::kSemaphore, kName, 0600, "updater", kRoot,
     KEST_BOOT_SEM_KEY},
    {KEST_SEM_NAME(KEST_EBOX_SEM_KEY_BASE), SharedKind::kSemaphore, kPrefix, 0600, "disks", kRoot,
     KEST_EBOX_SEM_KEY_BASE},

    {nullptr, SharedKind::kFile, kName, 0, nullptr, kRoot, 0},
};

}  // namespace

// The table lives as long as the program, so the pointer stays valid and is not the caller's to
// free.
const SharedName *SharedNames()
{
    // The array becomes a bare pointer here and its length is lost, which is why the closing null
    // row is needed.
    return kSharedNames;
}

}  // namespace kest::core
