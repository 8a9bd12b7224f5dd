#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core_clock.h"
#include "kest_user.h"
#include "qlib_log.h"

namespace {

constexpr char kZoneFile[] = "/etc/TZ";
constexpr size_t kMostRead = 128;

// TZ from the system's zone file: its first line, whole, with the newline
// that proves it was read whole.
bool SetZoneFromFile()
{
    int fd = open(kZoneFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char data[kMostRead];
    ssize_t length;
    do {
        length = read(fd, data, sizeof data);
    } while (length < 0 && errno == EINTR);
    close(fd);
    if (length <= 0 || data[length - 1] != '\n') {
        return false;
    }
    std::string zone(data, static_cast<size_t>(length) - 1);
    return setenv("TZ", zone.c_str(), 1) == 0;
}

}  // namespace

int KESTUserCheckExpired(int32_t expireDay)
{
    time_t now = kest::core::Now();
    if (expireDay < 0) {
        return 0;
    }
    if (!SetZoneFromFile()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set environment variable: TZ");
    }
    tzset();
    struct tm local = {};
    localtime_r(&now, &local);
    // The local midnight that ends the day: UTC midnight moved by the zone's
    // offset, an hour less while summer time is in effect.
    long long end = (static_cast<long long>(expireDay) + 1) * 86400 + timezone;
    if (local.tm_isdst > 0) {
        end -= 3600LL * daylight;
    }
    return static_cast<long long>(now) >= end ? 1 : 0;
}
