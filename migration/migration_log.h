#ifndef KEST_MIGRATION_MIGRATION_LOG_H
#define KEST_MIGRATION_MIGRATION_LOG_H

#include "qlib_log.h"

// The steps' lines carry the name their log readers look for instead of
// their own source file.
#define MIGRATION_LOG_SOURCE "updater_lib"
#define MIGRATION_LOG(priority, format, ...) \
    QLIBCLog((priority), format, MIGRATION_LOG_SOURCE, __LINE__, ##__VA_ARGS__)

#endif
