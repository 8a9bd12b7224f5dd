#ifndef KEST_CORE_SHARED_NAMES_H
#define KEST_CORE_SHARED_NAMES_H

// Every fixed name the system uses in a folder that others can write: /tmp,
// and the folders root keeps there; and every System V semaphore key, which
// anyone may take first too. This header is the only place such a path or key
// is written (scripts/check-shared-names fails a "/tmp/" literal or a
// semaphore call anywhere else), and each name is used only through
// file_trust.h or root_semaphore.h, by the rule of its kind in the table
// below.

#include <sys/types.h>

// Folders root makes and keeps as its own: what is inside them is root's.
#define QLIB_LOCK_DIR "/tmp/lock"
#define SPACE_TMP_FOLDER "/tmp/space"
#define SPACE_LOCK_FOLDER "/tmp/space/lock"
#define KEST_BOOT_MOUNT_POINT "/tmp/bootmnt"
#define KEST_PRIVATE_WORK_FOLDER "/tmp/kest-work"  // fresh folders for programs, by path

// Files root writes and reads back.
#define QLIB_INFO_TMP_PREFIX "/tmp/"  // a published setting: the key follows
#define UPDT_PROGRESS_FILE "/tmp/update.progress"
#define UPDT_MESSAGE_FILE "/tmp/update.message"
#define KEST_CKSUM_OUTPUT "/tmp/cksum.tmp"
#define KEST_CKSUM_MERGE_FILE "/tmp/checksum.kest.tmp"
#define KEST_FLASH_PADDED_COPY "/tmp/imgbuff.tmp"
#define KEST_SWAP_DISKS_COPY "/tmp/swap_disks"
#define KEST_EBOX_UNIT_SEQ_FILE "/tmp/eunitseq"
#define KEST_RAID_ADD_LOG "/tmp/raid_add.log"
#define KEST_PARTITION_OUTPUT_PREFIX "/tmp/partition."  // the disk follows
#define KEST_PARTITION_CREATE_OUTPUT_PREFIX "/tmp/partition_create."
#define VSPACE_LAYER_STATUS_FILE "/tmp/vspace_layer.status"
#define VSPACE_LAYER_LOCK_FILE "/tmp/vspace_layer.lock"
#define KEST_SHARE_DB_PATH "/tmp/.db.kestshare.3827"
#define KEST_SHARE_DB_TMP_BASE "/tmp/.db.kestshare.tmp"
#define KEST_USER_DB_BASE "/tmp/.db.user"
#define KEST_USER_DB_TMP_BASE "/tmp/.db.user.tmp"
#define KEST_GROUP_DB_BASE "/tmp/.db.group"
#define KEST_GROUP_DB_TMP_BASE "/tmp/.db.group.tmp"
#define KEST_SHARE_ENC_EXPORT_PREFIX "/tmp/.exportkey."  // the share follows
#define KEST_SCHED_TASKS_WORKING "/tmp/scheduled_tasks"
#define KEST_SCHED_TASKS_SCRATCH "/tmp/scheduled_tasks.tmp."  // a random tail follows
#define KEST_DOMAIN_USER_PID_FILE "/tmp/domain_user.pid"
#define KEST_DOMAIN_GROUP_PID_FILE "/tmp/domain_group.pid"

// Files whose being there is what counts.
#define KEST_HA_RUNNING_MARKER "/tmp/.ha.running"
#define KEST_HA_NOT_RUNNING_MARKER "/tmp/.ha.not.running"
#define KEST_SNAP_ORIGIN_MODULE_MARKER "/tmp/snap-origin-module-init"
#define KEST_INDEX_MARKER "/tmp/kestindex.timestamp"
#define KEST_NET_RECOVER_MARKER "/tmp/do_recover.chk"
#define KEST_NET_RECOVER_STATUS_MARKER "/tmp/do_recover_status.chk"

// Files that root's peers write: read only as root's own.
#define KEST_USB_TAB "/tmp/usbtab"
#define KEST_SATA_TAB "/tmp/satatab"
#define KEST_CARD_READER_TAB "/tmp/cardreader"
#define KEST_USB_GUID_TAB "/tmp/usbguidtab"
#define KEST_ESATA_GUID_TAB "/tmp/esataguidtab"
#define KEST_USB_APPLY_STATE "/tmp/usbdiskapplying"
#define KEST_MKFS_PROGRESS_PREFIX "/tmp/mkfs.progress."  // the device follows
#define KEST_RESIZE_PROGRESS_PREFIX "/tmp/resize2fs.progress."
#define KEST_DD_PROGRESS_PREFIX "/tmp/kestdd."       // "<disk>.<pid>" follows
#define KEST_VOLUME_SIZE_HINT_PREFIX "/tmp/volume."  // the size in GB follows

// What root's peers keep there for themselves.
#define KEST_FINDEX_SOCKET "/tmp/fileindexd.sck"  // root's socket, and root listening on it
#define KEST_WEBFM_FOLDER "/tmp/webfm"            // the web file manager's; only entries removed
// The task runner that root's crontab starts: not this system's file, so only
// checked at every crontab sync (root's own program, or root's link to one).
#define KEST_SCHED_TASK_RUNNER "/tmp/kestschedtask"

// Semaphore sets: root's own, mode 0600. A row names its set by its key, or
// by the folder of the lock files whose keys ftok makes.
#define KEST_BOOT_SEM_KEY 0x4057266
#define KEST_EBOX_SEM_KEY_BASE 0x10953726  // an expansion unit's chip: its SCSI host is added
#define KEST_SEM_NAME_OF(text) "semaphore " #text
#define KEST_SEM_NAME(key) KEST_SEM_NAME_OF(key)
#define SPACE_LOCK_SEM_NAME "semaphore of " SPACE_LOCK_FOLDER "/"  // a lock file follows

namespace kest::core {

enum class SharedKind : unsigned char {
    kFolder,      // root's own folder, made fresh when anything else is there
    kFile,        // root's own file, written whole (or in place when ours)
    kMarker,      // counts when it is root's own regular file
    kPeerFile,    // a peer's output, read only as root's own
    kPeerSocket,  // a peer's socket, used only when it is root's and root listens on it
    kPeerFolder,  // a peer's folder: entries removed without following links
    kProgram,     // outside the guard: put aside unless a program only root can change
    kSemaphore,   // root's own set, made anew when anything else is at the key
};

struct SharedName {
    const char *path;  // a semaphore set: its name, KEST_SEM_NAME or SPACE_LOCK_SEM_NAME
    SharedKind kind;
    bool prefix;       // the path is followed by one name (a key, a device...)
    mode_t mode;       // what root makes it with; 0: a peer's, whatever its mode
    const char *user;  // the library that uses it
    uid_t owner;       // whose it must be to be used
    key_t key;         // a semaphore set's key (the first of a prefix row); 0 when ftok makes it
};

// The table, ending with a row whose path is null.
const SharedName *SharedNames();

}  // namespace kest::core

#endif
