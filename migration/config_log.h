#ifndef KEST_MIGRATION_CONFIG_LOG_H
#define KEST_MIGRATION_CONFIG_LOG_H

#include "qlib_log.h"

// The migration driver's lines carry the name its log readers look for.
#define CONFIG_LOG(format, ...) \
    QLIBCLog(LOG_ERR, format, "libconfigupdate", __LINE__, ##__VA_ARGS__)

#endif
