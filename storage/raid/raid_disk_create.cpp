/*
 * Builds the description of one array member from its sysfs directory, such as
 * /sys/block/md2/md/dev-sda3. The device name comes from the directory name, the status from the
 * "state" attribute and the slot from "slot". The node is allocated after these reads have
 * succeeded, so the failure paths have nothing to free, and *ppDisk is written only on success.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The first line of a member attribute (at most size - 1 bytes): true, or
// false after its log line and error code. The two attributes log their
// open failures in words of their own.
bool ReadAttribute(const char *path, char *text, int size, bool slot)
{
    FILE *file = fopen(path, "re");
    if (file == nullptr) {
        // Kept before logging, which may change errno, since the error code below is derived from
        // it.
        int error = errno;
        if (slot) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to fopen %s, errno=%m", path);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to fopen %s, errno=%m", path);
        }
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_OPEN_FAILED));
        return false;
    }
    bool ok = fgets(text, size, file) != nullptr;
    if (!ok) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fgets %s, errno=%m", path);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
    }
    fclose(file);
    return ok;
}

bool SlotText(const char *dir, char (&text)[64])
{
    char path[4096];
    snprintf(path, sizeof path, "%s/slot", dir);
    return ReadAttribute(path, text, sizeof text, true);
}

bool SlotOf(const char *dir, int *slot)
{
    char text[64];
    if (!SlotText(dir, text)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed get disk slot, errno=%m");
        return false;
    }
    // The attribute ends in a newline that would defeat the comparison with "none". A member
    // without a slot becomes -1, and "3" becomes 3.
    text[strcspn(text, "\n")] = '\0';
    *slot = strcmp(text, "none") == 0 ? -1 : atoi(text);
    return true;
}

bool StatusOf(const char *dir, int *status)
{
    char path[4096];
    char text[32];
    snprintf(path, sizeof path, "%s/state", dir);
    if (!ReadAttribute(path, text, sizeof text, false)) {
        return false;
    }
    // The attribute can hold several words joined by commas, so the order of tests ranks them from
    // worst to best. "in_sync,write_error" contains "error" and is reported as crashed although it
    // is also in sync. A text with none of these words counts as normal.
    if (strstr(text, "faulty") != nullptr) {
        *status = RAID_DISK_FAILED;
    } else if (strstr(text, "error") != nullptr) {
        *status = RAID_DISK_CRASHED;
    } else if (strstr(text, "in_sync") != nullptr) {
        *status = RAID_DISK_NORMAL;
    } else if (strstr(text, "spare") != nullptr) {
        // A spare that already owns a slot is being rebuilt into it.
        char slot[64];
        // Read separately from SlotOf because the word "none" is enough to tell the two cases
        // apart.
        if (!SlotText(dir, slot)) {
            return false;
        }
        *status = strstr(slot, "none") != nullptr ? RAID_DISK_SPARE : RAID_DISK_REBUILDING;
    } else {
        *status = RAID_DISK_NORMAL;
    }
    return true;
}

}  // namespace

int KESTRaidDiskCreate(const char *szMemberDir, RAID_DISK_INFO **ppDisk)
{
    if (szMemberDir == nullptr || ppDisk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *dev = strstr(szMemberDir, "dev-");
    if (dev == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to strstr %s, errno=%m", szMemberDir);
        QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
        return -1;
    }
    // The rest of the directory name is the kernel's device name: "dev-sda3" gives "sda3", stored
    // as "/dev/sda3".
    const char *name = dev + strlen("dev-");
    // Equal lengths are refused as well, because the terminator needs a byte.
    if (strlen(name) + strlen("/dev/") >= RAID_PATH_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    int status = 0;
    if (!StatusOf(szMemberDir, &status)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get status from %s, errno=0X%X", szMemberDir,
                 QLIBCErrGet());
        return -1;
    }
    int slot = 0;
    if (!SlotOf(szMemberDir, &slot)) {
        return -1;
    }
    // On success the caller owns the node and releases it with KESTRaidDiskListFree.
    RAID_DISK_INFO *disk = KESTRaidDiskListAlloc();
    if (disk == nullptr) {
        return -1;
    }
    snprintf(disk->szDevPath, sizeof disk->szDevPath, "/dev/%s", name);
    disk->status = status;
    disk->slot = slot;
    *ppDisk = disk;
    return 0;
}
