/*
 * Empties the dpkg status file: opening with "w" cuts it to zero length, or creates it if absent.
 */
#include <cstdio>

#include "migration_log.h"
#include "migration_steps.h"

namespace {
constexpr const char *kDpkgStatus = "/var/lib/dpkg/status";
}  // namespace

int MigrateTruncateDpkgStatus(void)
{
    FILE *status = fopen(kDpkgStatus, "w");
    if (status == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to truncate the file [%s] [%m]", kDpkgStatus);
        return -1;
    }
    fclose(status);
    return 0;
}
