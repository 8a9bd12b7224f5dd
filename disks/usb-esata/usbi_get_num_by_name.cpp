/*
 * Looks a device name up in a key-value file and reads the bus and device number from the last two
 * parts of the path stored there. The helper takes one number off the end and shortens the path,
 * so two calls walk from the device number back to the bus.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "kest_usb.h"
#include "path_parts.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

// The decimal number that is the path's last name, which is cut off; false
// when the path has no folder or its last name is no number.
bool TakeLastField(std::string &path, int *number)
{
    const std::string folder = kest::base::PathUpToName(path);
    const std::string name = kest::base::PathName(path);
    // strtol alone would also take leading blanks or a sign, as in "+4"; "4a" fails at the end
    // check below.
    if (folder.empty() || name.empty() || name[0] < '0' || name[0] > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long parsed = strtol(name.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || parsed > INT_MAX) {
        return false;
    }
    *number = static_cast<int>(parsed);
    path = kest::base::PathFolder(path);
    return true;
}

}  // namespace

int KESTUSBIGetNumByName(const char *szName, int *pBus, int *pDevNum)
{
    if (szName == nullptr || pBus == nullptr || pDevNum == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        return -1;
    }
    char value[256] = "";
    if (QLIBCFileGetKeyValue(KEST_USB_TAB, szName, value, sizeof value, 0) <= 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to get the value for key [%s]", szName);
        return -1;
    }
    std::string text = value;
    int devNum = 0;
    int bus = 0;
    // For "/x/001/004" the first call yields 4 and the second 1. The outputs are set only when
    // both succeed.
    if (!TakeLastField(text, &devNum) || !TakeLastField(text, &bus)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): format error, szValue = [%s]", value);
        return -1;
    }
    *pBus = bus;
    *pDevNum = devNum;
    return 0;
}
