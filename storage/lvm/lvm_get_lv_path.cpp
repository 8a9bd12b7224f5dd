/*
 * Finds the volume that lies on a device by asking pvs for all physical volumes and taking the
 * first line whose device field equals szDevice. The group and volume fields of that line are cut
 * out by their colons and joined into "/dev/<group>/<volume>". The caller's buffer is written only
 * once both fields are known to be there and not empty.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "commands/storage_command.h"

namespace {

// The first field of a `pvs` line, its indent dropped.
std::string FirstField(const std::string &line)
{
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        return "";
    }
    // Without a colon the count is still larger than what is left of the line, and substr stops at
    // its end.
    return line.substr(start, line.find(':', start) - start);
}

}  // namespace

int KESTLvmGetLvPath(const char *szDevice, char *szBuf, int cbBuf)
{
    if (szDevice == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::CommandOutput pvs(
        {"/sbin/pvs", "-o", "pv_name,vg_name,lv_name,origin", "--noheading", "--separator", ":"});
    if (!pvs.Started()) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to do '/sbin/pvs -o pv_name,vg_name,lv_name,origin --noheading "
                 "--separator : | grep %s'",
                 szDevice);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    // The line of the device itself: /dev/md2 is no line of /dev/md20.
    std::string line;
    bool found = false;
    while (!found && pvs.NextLine(line)) {
        found = FirstField(line) == szDevice;
    }
    if (!found) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    size_t first = line.find(':');
    if (first == std::string::npos) {
        QLIB_LOG(LOG_ERR, "%s:%d szBuf=%s", line.c_str());
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // A physical volume without a volume (free space) has no volume path.
    size_t second = line.find(':', first + 1);
    // Two colons side by side are an empty group field.
    if (second == std::string::npos || second == first + 1) {
        QLIB_LOG(LOG_ERR, "%s:%d pvg=%s", line.c_str() + first + 1);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    size_t third = line.find(':', second + 1);
    // The volume field must be closed by a colon too, as the origin column follows it. That last
    // column is not read.
    if (third == std::string::npos || third == second + 1) {
        QLIB_LOG(LOG_ERR, "%s:%d plv=%s", line.c_str() + second + 1);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // For "  /dev/md2:vg1:volume_1:" the colons stand at 10, 14 and 23, which gives "vg1" and
    // "volume_1".
    std::string group = line.substr(first + 1, second - first - 1);
    std::string volume = line.substr(second + 1, third - second - 1);
    int length =
        snprintf(szBuf, static_cast<size_t>(cbBuf), "/dev/%s/%s", group.c_str(), volume.c_str());
    // snprintf returns the length without the terminator, so a length equal to cbBuf is already
    // cut: "/dev/vg1/volume_1" has 17 characters and needs 18 bytes.
    if (length >= cbBuf) {
        // A cut path names another volume.
        szBuf[0] = '\0';
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
