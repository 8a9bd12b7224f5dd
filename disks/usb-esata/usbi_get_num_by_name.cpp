#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kest_usb.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

// The decimal number of the text after the last "/", which is cut off
// there; false when there is no "/" or no number after it.
bool TakeLastField(char *value, int *number)
{
    char *slash = strrchr(value, '/');
    if (slash == nullptr || slash[1] < '0' || slash[1] > '9') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long parsed = strtol(slash + 1, &end, 10);
    if (*end != '\0' || errno != 0 || parsed > INT_MAX) {
        return false;
    }
    *number = static_cast<int>(parsed);
    *slash = '\0';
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
    char text[sizeof value];
    memcpy(text, value, sizeof value);
    int devNum = 0;
    int bus = 0;
    if (!TakeLastField(text, &devNum) || !TakeLastField(text, &bus)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): format error, szValue = [%s]", value);
        return -1;
    }
    *pBus = bus;
    *pDevNum = devNum;
    return 0;
}
