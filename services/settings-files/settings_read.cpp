/*
 * Reads single values from key files and interprets them as numbers or as yes/no.
 * SettingIsYesLocked joins the read and the test between taking and releasing the settings lock,
 * while SettingRead takes no lock itself.
 */
#include "settings_read.h"

#include <climits>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"

namespace kest::services {

int SettingRead(const char *file, const char *key, int cbMax, std::string *value)
{
    std::vector<char> buffer(static_cast<size_t>(cbMax), '\0');
    int found = QLIBCFileGetKeyValue(file, key, buffer.data(), cbMax, 0);
    // Emptied before the result is examined, so the caller does not find an old value after a
    // failure or an absent key.
    value->clear();
    if (found < 0) {
        return -1;
    }
    if (found > 0) {
        value->assign(buffer.data());
    }
    return found > 0 ? 1 : 0;
}

int NumberOf(const std::string &value)
{
    // strtoll saturates instead of wrapping, so the clamp also holds for huge input: "3000000000"
    // gives INT_MAX, and "12abc" gives 12.
    long long number = strtoll(value.c_str(), nullptr, 10);
    if (number > INT_MAX) {
        return INT_MAX;
    }
    return number < INT_MIN ? INT_MIN : static_cast<int>(number);
}

bool IsYes(const std::string &value)
{
    return strcasecmp(value.c_str(), "yes") == 0;
}

int SettingIsYesLocked(const char *key, int timeout, int cbMax)
{
    if (QLIBCFileLock(QLIB_LOCK_KESTINFO | QLIB_LOCK_SHARED, timeout) < 0) {
        return -1;
    }
    std::string value;
    bool yes = SettingRead(QLIB_INFO_CONF, key, cbMax, &value) > 0 && IsYes(value);
    // The answer is held back until the lock is released, because a failed release replaces it
    // with -1.
    if (QLIBCFileUnlock(QLIB_LOCK_KESTINFO) < 0) {
        return -1;
    }
    return yes ? 1 : 0;
}

}  // namespace kest::services
