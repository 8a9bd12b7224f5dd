#include "shared_names.h"

namespace kest::core {

namespace {

constexpr bool kName = false;
constexpr bool kPrefix = true;

const SharedName kSharedNames[] = {
    {QLIB_LOCK_DIR, SharedKind::kFolder, kName, 0755, "core"},
    {SPACE_TMP_FOLDER, SharedKind::kFolder, kName, 0755, "storage"},
    {SPACE_LOCK_FOLDER, SharedKind::kFolder, kName, 0755, "storage"},
    {KEST_BOOT_MOUNT_POINT, SharedKind::kFolder, kName, 0700, "updater"},
    {KEST_PRIVATE_WORK_FOLDER, SharedKind::kFolder, kName, 0700, "core"},

    {QLIB_INFO_TMP_PREFIX, SharedKind::kFile, kPrefix, 0644, "core"},
    {UPDT_PROGRESS_FILE, SharedKind::kFile, kName, 0644, "updater"},
    {UPDT_MESSAGE_FILE, SharedKind::kFile, kName, 0644, "updater"},
    {KEST_CKSUM_OUTPUT, SharedKind::kFile, kName, 0644, "updater"},
    {KEST_CKSUM_MERGE_FILE, SharedKind::kFile, kName, 0644, "updater"},
    {KEST_FLASH_PADDED_COPY, SharedKind::kFile, kName, 0644, "updater"},
    {KEST_SWAP_DISKS_COPY, SharedKind::kFile, kName, 0644, "disks"},
    {KEST_EBOX_UNIT_SEQ_FILE, SharedKind::kFile, kName, 0644, "disks"},
    {KEST_RAID_ADD_LOG, SharedKind::kFile, kName, 0644, "storage"},
    {KEST_PARTITION_OUTPUT_PREFIX, SharedKind::kFile, kPrefix, 0644, "disks"},
    {KEST_PARTITION_CREATE_OUTPUT_PREFIX, SharedKind::kFile, kPrefix, 0644, "disks"},
    {VSPACE_LAYER_STATUS_FILE, SharedKind::kFile, kName, 0644, "storage"},
    {VSPACE_LAYER_LOCK_FILE, SharedKind::kFile, kName, 0644, "storage"},
    {KEST_SHARE_DB_PATH, SharedKind::kFile, kName, 0644, "shares"},
    {KEST_SHARE_DB_TMP_BASE, SharedKind::kFile, kPrefix, 0644, "shares"},
    {KEST_USER_DB_BASE, SharedKind::kFile, kPrefix, 0644, "shares"},
    {KEST_USER_DB_TMP_BASE, SharedKind::kFile, kPrefix, 0644, "shares"},
    {KEST_GROUP_DB_BASE, SharedKind::kFile, kPrefix, 0644, "shares"},
    {KEST_GROUP_DB_TMP_BASE, SharedKind::kFile, kPrefix, 0644, "shares"},
    {KEST_SHARE_ENC_EXPORT_PREFIX, SharedKind::kFile, kPrefix, 0600, "shares"},
    {KEST_SCHED_TASKS_WORKING, SharedKind::kFile, kName, 0644, "scheduler"},
    {KEST_SCHED_TASKS_SCRATCH, SharedKind::kFile, kPrefix, 0600, "scheduler"},
    {KEST_DOMAIN_USER_PID_FILE, SharedKind::kFile, kName, 0644, "services"},
    {KEST_DOMAIN_GROUP_PID_FILE, SharedKind::kFile, kName, 0644, "services"},

    {KEST_HA_RUNNING_MARKER, SharedKind::kMarker, kName, 0644, "disks"},
    {KEST_HA_NOT_RUNNING_MARKER, SharedKind::kMarker, kName, 0644, "disks"},
    {KEST_SNAP_ORIGIN_MODULE_MARKER, SharedKind::kMarker, kName, 0644, "storage"},
    {KEST_INDEX_MARKER, SharedKind::kMarker, kName, 0644, "shares"},
    {KEST_NET_RECOVER_MARKER, SharedKind::kMarker, kName, 0644, "services"},
    {KEST_NET_RECOVER_STATUS_MARKER, SharedKind::kMarker, kName, 0644, "services"},

    {KEST_USB_TAB, SharedKind::kPeerFile, kName, 0644, "disks"},
    {KEST_SATA_TAB, SharedKind::kPeerFile, kName, 0644, "disks"},
    {KEST_CARD_READER_TAB, SharedKind::kPeerFile, kName, 0644, "disks"},
    {KEST_USB_GUID_TAB, SharedKind::kPeerFile, kName, 0644, "disks"},
    {KEST_ESATA_GUID_TAB, SharedKind::kPeerFile, kName, 0644, "disks"},
    {KEST_USB_APPLY_STATE, SharedKind::kPeerFile, kName, 0644, "disks"},
    {KEST_MKFS_PROGRESS_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "disks"},
    {KEST_RESIZE_PROGRESS_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "disks"},
    {KEST_DD_PROGRESS_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "disks"},
    {KEST_VOLUME_SIZE_HINT_PREFIX, SharedKind::kPeerFile, kPrefix, 0644, "storage"},

    {KEST_FINDEX_SOCKET, SharedKind::kPeerSocket, kName, 0, "shares"},
    {KEST_WEBFM_FOLDER, SharedKind::kPeerFolder, kName, 0, "services"},
    {KEST_SCHED_TASK_RUNNER, SharedKind::kProgram, kName, 0755, "scheduler"},

    {nullptr, SharedKind::kFile, kName, 0, nullptr},
};

}  // namespace

const SharedName *SharedNames()
{
    return kSharedNames;
}

}  // namespace kest::core
