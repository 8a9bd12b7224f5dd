/*
 * Creates one zeroed firewall rule with its own 1024-byte port buffer, to be released with
 * KESTFWRulesFree.
 */
#include <cstdlib>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTFWBufRuleInit(KEST_FW_RULES **ppRule)
{
    // The caller's pointer must start out null, so an existing rule cannot be overwritten and
    // lost. On failure it stays null.
    if (ppRule == nullptr || *ppRule != nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    auto *rule = static_cast<KEST_FW_RULES *>(calloc(1, sizeof(KEST_FW_RULES)));
    if (rule == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate KEST_FW_RULES structure" QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    // Zeroed memory makes szPorts an empty string until the caller fills it.
    rule->szPorts = static_cast<char *>(calloc(1, 1024));
    if (rule->szPorts == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to allocate memory." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        free(rule);
        return -1;
    }
    *ppRule = rule;
    return 0;
}
