/*
 * Tells whether any adapter's firewall rules name a given service: 1 for yes, 0 for no, -1 on
 * error. It walks the rules folder in name order, loads each file through KESTFWRuleGetByAdapter
 * and stops at the first match or error. Loading drops names of services that are not currently
 * known, so such a service gives 0 even if a file still lists it.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The directory's entries in name order, "." and ".." left out; false when
// it cannot be listed. A missing directory holds no rules.
bool Entries(const char *dir, std::vector<std::string> *names)
{
    dirent **entries = nullptr;
    int found = scandir(dir, &entries, nullptr, alphasort);
    if (found < 0) {
        if (errno == ENOENT) {
            return true;
        }
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return false;
    }
    for (int i = 0; i < found; ++i) {
        if (strcmp(entries[i]->d_name, ".") != 0 && strcmp(entries[i]->d_name, "..") != 0) {
            names->emplace_back(entries[i]->d_name);
        }
        // scandir allocates each entry as well as the array, so both have to be freed, including
        // the skipped "." and "..".
        free(entries[i]);
    }
    free(entries);
    return true;
}

// 1 when the rule's "SYS:" list names the service, 0 when not, -1.
int RuleNames(const KEST_FW_RULES *rule, const char *service)
{
    if (rule->szPorts == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A rule with plain port numbers names no service, even if the ports are those of the service
    // asked for.
    if (strncmp(rule->szPorts, "SYS:", 4) != 0) {
        return 0;
    }
    // strtok_r writes terminators into its input, so it works on a copy and the rule's own text
    // stays whole.
    char *names = strdup(rule->szPorts + 4);
    if (names == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d failed to strtok [%s]" QLIB_ERR_FMT, rule->szPorts, QLIB_ERR_ARGS);
        return -1;
    }
    int named = 0;
    char *cursor = nullptr;
    for (char *name = strtok_r(names, ",", &cursor); name != nullptr && named == 0;
         name = strtok_r(nullptr, ",", &cursor)) {
        // Whole names are compared, so "http" does not match a rule that lists "https".
        named = strcmp(name, service) == 0 ? 1 : 0;
    }
    free(names);
    return named;
}

}  // namespace

int KESTFWServCheckExist(const char *szService)
{
    if (szService == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::vector<std::string> names;
    if (!Entries(KEST_FW_RULES_DIR, &names)) {
        return -1;
    }
    for (const std::string &name : names) {
        // The adapter name is the part before ".conf": "eth0.conf" gives "eth0". An entry without
        // that text fails the whole check and is not skipped.
        const size_t suffix = name.find(".conf");
        if (suffix == std::string::npos) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            QLIB_LOG(
                LOG_ERR,
                "%s:%d The configure file [%s] of firewall should have suffix \".conf\"" QLIB_ERR_FMT,
                name.c_str(), QLIB_ERR_ARGS);
            return -1;
        }
        KEST_FW_INFO *info = nullptr;
        if (KESTFWRuleGetByAdapter(KEST_FW_RULES_DIR, name.substr(0, suffix).c_str(), &info) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get rule from adaptor" QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return -1;
        }
        int named = 0;
        // Ends on 1 as well as on -1, so an error in one rule is not hidden by the rules after it.
        for (const KEST_FW_RULES *rule = info->pRules; rule != nullptr && named == 0;
             rule = rule->pNext) {
            named = RuleNames(rule, szService);
        }
        // Freed before the result is tested, so the early return does not leak the record.
        KESTFWInfoFree(info);
        if (named != 0) {
            return named;
        }
    }
    return 0;
}
