
/*
 * Returns the FTP timeout in seconds, falling back to 300 when the setting is missing, unreadable
 * or out of range.
 */
#include "kest_ftp.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "settings-files/settings_read.h"

namespace {

constexpr int kDefaultSeconds = 300;
constexpr int kMaxSeconds = 7200;

}  // namespace

int KESTFTPTimeoutGet(void)
{
    std::string value;
    if (kest::services::SettingRead(QLIB_INFO_CONF, "ftptimeout", 512, &value) <= 0) {
        return kDefaultSeconds;
    }
    int seconds = kest::services::NumberOf(value);
    // 1 and 7200 are both accepted, 0 and 7201 are not. The default is just returned; the stored
    // setting stays as it is.
    if (seconds < 1 || seconds > kMaxSeconds) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d FTP timeout setting %d is out of range, set it to default value to run ftpd.",
            kDefaultSeconds);
        return kDefaultSeconds;
    }
    return seconds;
}
