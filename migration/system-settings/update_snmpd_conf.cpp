/*
 * Brings the SNMP settings to hold the read-only community line for localhost. The runsnmpd key
 * decides how: unless it is "yes", the file is replaced by that line alone; if it is, the existing
 * file is kept and the line is appended when the search does not find it.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

#ifndef KEST_SNMP_LOCAL_COMMUNITY
#error "KEST_SNMP_LOCAL_COMMUNITY comes from the build settings"
#endif

namespace {
constexpr const char *kSnmpdConf = "/usr/kest/etc/snmpd.conf";
constexpr const char *kLine = "rocommunity " KEST_SNMP_LOCAL_COMMUNITY " localhost";

// The file made the line alone, replaced whole: a cut leaves the old one.
// Its mode stays (it may be kept from other users).
int ReplaceWithLine()
{
    kest::core::ReplaceOptions options;
    struct stat st;
    if (stat(kSnmpdConf, &st) == 0) {
        // The mask drops the file type and keeps the permission, set-id and sticky bits. If stat
        // fails, the mode stays at the ReplaceOptions default.
        options.mode = st.st_mode & 07777;
    }
    const kest::core::ReplaceStep step =
        kest::core::ReplaceFile(kSnmpdConf, std::string(kLine) + "\n", options);
    if (step == kest::core::ReplaceStep::kOpen) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to open [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    if (step != kest::core::ReplaceStep::kDone) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to write [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    return 0;
}
}  // namespace

int UpdateSnmpdConf(void)
{
    const bool running = QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "runsnmpd", "yes", 0) == 1;
    // The administrator's settings stay; the line is added once.
    char present[1024] = "";
    if (running && QLIBCFileGetLine(kSnmpdConf, kLine, present, sizeof present,
                                    QLIB_FILE_MATCH_PREFIX | QLIB_FILE_MATCH_SUFFIX) > 0) {
        return 0;
    }
    if (!running) {
        return ReplaceWithLine();
    }
    // Append mode leaves the existing text in place and creates the file if there is none.
    FILE *conf = fopen(kSnmpdConf, "a");
    if (conf == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to open [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    // The leading newline ends a last line that lacks one, so the two cannot run together.
    bool written = fprintf(conf, "\n%s\n", kLine) >= 0;
    // fclose stands first so that it runs even after a failed fprintf; it also reports buffered
    // text that could not be written.
    written = fclose(conf) == 0 && written;
    if (!written) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to write [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    return 0;
}
