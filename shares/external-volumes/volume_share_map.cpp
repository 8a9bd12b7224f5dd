/*
 * Finds the share assigned to an external volume in two steps: the GUID table turns the disk name
 * into a GUID, then the key built from it and the mount point selects the share.
 */
#include "volume_share_map.h"

#include <cstdio>

#include "kest_share.h"
#include "qlib_file.h"

namespace kest::disks {

std::string ShareMapKey(const std::string &guid, const std::string &mountPoint)
{
    size_t dash = mountPoint.rfind('-');
    // With the GUID "A1", "/volumeUSB1/usbshare1-2" gives "A1|2" and "/volumeUSB1/usbshare" gives
    // "A1|".
    return guid + "|" + (dash != std::string::npos ? mountPoint.substr(dash + 1) : "");
}

bool MappedShare(const char *guidTable, const char *disk, const std::string &mountPoint, char *name,
                 char *path, size_t size)
{
    char guid[256] = "";
    if (QLIBCFileGetKeyValue(guidTable, disk, guid, sizeof guid, 0) <= 0) {
        return false;
    }
    KESTSHARE *share = nullptr;
    bool mapped =
        KESTShareMapGet(ShareMapKey(guid, mountPoint).c_str(), &share) >= 1 && share != nullptr;
    // Name and path are written only on success, so a caller's defaults survive a failed lookup.
    if (mapped) {
        snprintf(name, size, "%s", share->szName);
        snprintf(path, size, "%s", share->szPath);
    }
    KESTShareFree(share);
    return mapped;
}

}  // namespace kest::disks
