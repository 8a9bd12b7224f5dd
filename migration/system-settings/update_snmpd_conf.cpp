#include <cerrno>
#include <cstdio>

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
    FILE *conf = fopen(kSnmpdConf, running ? "a" : "w");
    if (conf == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to open [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    bool written = fprintf(conf, running ? "\n%s\n" : "%s\n", kLine) >= 0;
    written = fclose(conf) == 0 && written;
    if (!written) {
        MIGRATION_LOG(LOG_ERR, "%s:%d fail to write [%s]! errno=%d/%m", kSnmpdConf, errno);
        return -1;
    }
    return 0;
}
