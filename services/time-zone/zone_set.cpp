#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_replace.h"
#include "file_sync.h"
#include "kest_time_zone.h"
#include "plat_time_zone.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "settings-files/replacement_commit.h"
#include "zone_files.h"

namespace {

constexpr const char *kFunction = "KESTZoneSet";

// A file name under the zone folder: letters, digits, "_", "+", "-" and "/",
// neither absolute nor climbing out with "..".
bool ZoneNameIsSafe(const char *zone)
{
    if (zone[0] == '/' || strstr(zone, "..") != nullptr) {
        return false;
    }
    for (const char *c = zone; *c != '\0'; ++c) {
        bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                       (*c >= '0' && *c <= '9') || strchr("_+-/", *c) != nullptr;
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Flushes and syncs; logs the first of them that fails.
bool Flushed(FILE *file)
{
    if (fflush(file) != 0) {
        QLIBCLog(LOG_ERR, "%s(%d): fflush failed", kFunction, __LINE__);
        return false;
    }
    if (fsync(fileno(file)) != 0) {
        QLIBCLog(LOG_ERR, "%s(%d): fsync failed", kFunction, __LINE__);
        return false;
    }
    return true;
}

void LogCloseFailed()
{
    QLIBCLog(LOG_ERR, "%s(%d): fclose failed", kFunction, __LINE__);
}

// The zone's POSIX text from the zone list, written to /etc/TZ; empty when
// the list lacks the zone (the old /etc/TZ then stays).
std::string WriteShortZone(const char *zone)
{
    std::string text;
    if (!kest::services::ZoneListText(KEST_ZONE_LIST, zone, &text)) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to get the short zone [%s] from [%s]", kFunction,
                 __LINE__, zone, KEST_ZONE_LIST);
        return "";
    }
    // Replaced whole, as the clock file is: a cut leaves the old text.
    kest::core::Replacement tz;
    if (tz.Begin(KEST_ZONE_TZ) && tz.Out() != nullptr) {
        bool ok = fprintf(tz.Out(), "%s\n", text.c_str()) > 0;
        if (Flushed(tz.Out()) && ok &&
            kest::services::CommitReplacement(tz) == kest::core::ReplaceStep::kWrite) {
            LogCloseFailed();
        }
    }
    return text;
}

// A link made anew beside the link, renamed over it and its folder synced.
bool ReplaceLink(const std::string &link, const std::string &target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // symlink makes the name afresh: nothing laid there is followed.
        std::string temp = link + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
        if (symlink(target.c_str(), temp.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        if (rename(temp.c_str(), link.c_str()) != 0) {
            kest::base::ErrnoKeeper keep;
            unlink(temp.c_str());
            return false;
        }
        return kest::core::SyncFolderOf(link);
    }
    errno = EEXIST;
    return false;
}

// /etc/localtime keeps its form, and a reader or a power cut finds the old
// zone or the new one, never a part: a copy is replaced whole; a link is made
// anew, for written through it would rewrite the zone file it leads to.
bool InstallZoneFile(const char *zoneFile)
{
    struct stat st;
    if (lstat(KEST_ZONE_LOCALTIME, &st) == 0 && S_ISLNK(st.st_mode)) {
        return ReplaceLink(KEST_ZONE_LOCALTIME, zoneFile);
    }
    return kest::core::ReplaceWithCopy(KEST_ZONE_LOCALTIME, zoneFile) ==
           kest::core::ReplaceStep::kDone;
}

struct ZoneFacts {
    int daylight;
    long secondsWest;
};

// Re-initialises the process's time zone from the zone just installed and
// tells what it says. Without TZ the appliance's C library reads the POSIX
// text of /etc/TZ: its daylight flag is the zone's present rules. This C
// library reads the binary /etc/localtime instead, whose flag counts any
// daylight saving in the zone's history (Fiji's, long ended), so the text
// is asked directly when there is one.
ZoneFacts ReloadTimeZone(const std::string &shortZone)
{
    const char *tz = getenv("TZ");
    std::string saved = tz != nullptr ? tz : "";
    // The C library keeps a zone file it has read while its inode and
    // modification second stay, and a file system may give the new
    // /etc/localtime the inode of one gone: reading another zone first makes
    // it read the file again.
    setenv("TZ", tz == nullptr && !shortZone.empty() ? shortZone.c_str() : "UTC0", 1);
    tzset();
    ZoneFacts facts = {daylight, timezone};
    if (tz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    if (tz != nullptr || shortZone.empty()) {
        facts = {daylight, timezone};
    }
    return facts;
}

int WriteClock(const char *zone, int daylightSaving)
{
    kest::core::Replacement clock;
    if (!clock.Begin(KEST_ZONE_CLOCK) || clock.Out() == nullptr) {
        QLIBCLog(LOG_ERR, "%s(%d): fopen SZF_CLOCK_TMP failed", kFunction, __LINE__);
        return -1;
    }
    const char *format = daylightSaving ? "ZONE=Timezone/%s\nUTC=true\nARC=false\n"
                                        : "ZONE=Timezone/%s\nUTC=false\nARC=false\n";
    bool ok = fprintf(clock.Out(), format, zone) > 0;
    ok = Flushed(clock.Out()) && ok;
    if (!ok) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    kest::core::ReplaceStep step = kest::services::CommitReplacement(clock);
    if (step == kest::core::ReplaceStep::kWrite) {
        LogCloseFailed();
    }
    return step == kest::core::ReplaceStep::kDone ? 0 : -1;
}

int Install(const char *szZone)
{
    if (szZone == nullptr) {
        QLIBCLog(LOG_ERR, "%s(%d): szZone input null", kFunction, __LINE__);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!ZoneNameIsSafe(szZone)) {
        QLIB_ARG_CHECK_TEXT(false, "szZone is a file name under the zone folder", 0, -1);
    }
    const char *zone = strcmp(szZone, "Kwajalein") == 0 ? "Fiji" : szZone;
    char path[256];
    struct stat st;
    int length = snprintf(path, sizeof path, "%s%s", KEST_ZONE_DIR, zone);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path || stat(path, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        QLIBCLog(LOG_ERR, "%s(%d): stat [%s] failed", kFunction, __LINE__, path);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!InstallZoneFile(path)) {
        // The line a failed copy has always logged.
        std::string command =
            std::string("/bin/cp -f \"") + path + "\" \"/etc/localtime\" > /dev/null 2>&1";
        QLIBCLog(LOG_ERR, "%s(%d): call system[%s] failed", kFunction, __LINE__, command.c_str());
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, "timezone", zone, QLIB_INFO_PAIR_FORMAT) != 1) {
        QLIBCLog(LOG_ERR, "%s(%d): set key value failed for timezone [%s]", kFunction, __LINE__,
                 zone);
    }
    // The clock file tells about the zone just installed.
    ZoneFacts facts = ReloadTimeZone(WriteShortZone(zone));
    if (WriteClock(zone, facts.daylight) != 0) {
        return -1;
    }
    PlatKernelTimeZoneSet(static_cast<int>(facts.secondsWest / 60), 0);
    return 1;
}

}  // namespace

int KESTZoneSet(const char *szZone)
{
    kest::core::LockHold lock(QLIB_LOCK_KESTINFO, QLIB_LOCK_EXCLUSIVE, 5);
    if (!lock.Held()) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): lock file failed");
        return -1;
    }
    return Install(szZone);
}
