/*
 * Loads one adapter's firewall file into a KEST_FW_INFO: the policy from its ADAPTER section and a
 * chain of rules from its RULE sections. The service list is enumerated once per file, so that
 * each rule's "SYS:" names can be checked against it. A bad section is logged and skipped, while a
 * failure to list the services or the sections fails the whole call. The caller owns the record
 * and releases it with KESTFWInfoFree.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "sz_owners.h"
#include "text_lines.h"
#include "path_name.h"

using kest::core::SzHashPtr;
using kest::core::SzListPtr;

namespace {

// Each of these must be present or the rule is dropped. ReadRule later passes the values to atoi
// and snprintf without a null test, so a key read there must also be listed here.
const char *const kRuleKeys[] = {"ports", "enabled", "source", "protocol", "allow"};

// The rule of a RULE section, or null when it is dropped.
KEST_FW_RULES *ReadRule(const char *section, const QLIBSZHASH *keys, KEST_FW_SERVICE *services)
{
    for (const char *key : kRuleKeys) {
        if (QLIBCSzHashGetValue(keys, key) == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get rule field");
            return nullptr;
        }
    }
    // Must start as null, because KESTFWBufRuleInit refuses a pointer that is already set.
    KEST_FW_RULES *rule = nullptr;
    if (KESTFWBufRuleInit(&rule) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to init rule structure" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return nullptr;
    }
    // "RULE_12" gives id 12; a name without a number after the underscore drops the rule.
    int parsed = sscanf(section, "RULE_%d", &rule->id);
    if (parsed != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse id from '%s', ret = %d", section, parsed);
        KESTFWRulesFree(rule);
        return nullptr;
    }
    // The result is a heap copy that is freed here after use. Null means that no known service was
    // left or that the copy failed, and the rule is dropped in both cases.
    char *ports = KESTFWRuleServFilter(QLIBCSzHashGetValue(keys, "ports"), services);
    if (ports == nullptr) {
        KESTFWRulesFree(rule);
        return nullptr;
    }
    // Fits the buffer to the text, so it can also grow past its first 1024 bytes. If realloc
    // fails, the old buffer is still held by rule->szPorts and is freed with the rule, which is
    // why the result goes to a separate variable first.
    char *stored = static_cast<char *>(realloc(rule->szPorts, strlen(ports) + 1));
    if (stored == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to alloc memory" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        free(ports);
        KESTFWRulesFree(rule);
        return nullptr;
    }
    strcpy(stored, ports);
    free(ports);
    rule->szPorts = stored;
    // Stored as exactly 0 or 1, so "2" becomes 1; allow on the next line keeps its number as it
    // is.
    rule->enabled = atoi(QLIBCSzHashGetValue(keys, "enabled")) != 0 ? 1 : 0;
    rule->allow = atoi(QLIBCSzHashGetValue(keys, "allow"));
    // Zero, negative or non-numeric text is raised to 1, so "0" and "abc" both give 1.
    rule->protocol = std::max(atoi(QLIBCSzHashGetValue(keys, "protocol")), 1);
    snprintf(rule->szSource, sizeof rule->szSource, "%s", QLIBCSzHashGetValue(keys, "source"));
    return rule;
}

// Reads the file's sections into the record: the number of rules, or -1.
int ReadRules(const std::string &path, KEST_FW_INFO *info)
{
    KEST_FW_SERVICE *services = nullptr;
    int known = KESTFWServiceEnum(&services);
    // With no known service every "SYS:" rule would be dropped, so an empty list counts as an
    // error and not as a file without rules.
    if (known < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum services, ret=%d", known);
        KESTFWServiceFree(services);
        return -1;
    }
    SzListPtr names(QLIBCSzListAlloc(1024));
    int sections =
        names.get() != nullptr ? QLIBCFileEnumSection(path.c_str(), kest::base::Out(names)) : -1;
    if (sections < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileEnumSection %s, errno=0X%X", path.c_str(),
                 QLIBCErrGet());
        KESTFWServiceFree(services);
        return -1;
    }
    SzHashPtr keys(QLIBCSzHashAlloc(1024));
    // tail points at the link to fill next: first info->pRules, then the pNext of the last rule.
    // Rules are thus appended in file order without walking the chain.
    KEST_FW_RULES **tail = &info->pRules;
    int count = 0;
    for (int i = 0; i < sections && keys.get() != nullptr; ++i) {
        const char *name = QLIBCSzListItem(names.get(), i);
        // The hash is reused for each section. Without the clear, a key left from the previous
        // section could make an incomplete rule look complete.
        QLIBCSzHashClear(keys.get());
        int fields = QLIBCFileGetSection(path.c_str(), name, kest::base::Out(keys));
        if (fields <= 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d failed to QLIBCFileGetSection, path: %s, section name: %s, nFields: %d, "
                "kest_error=[%X]\n",
                path.c_str(), name, fields, QLIBCErrGet());
            // An empty or unreadable section is passed over and the remaining ones are still read.
            continue;
        }
        if (kest::core::StartsWith(name, "ADAPTER")) {
            if (const char *policy = QLIBCSzHashGetValue(keys.get(), "policy")) {
                info->policy = atoi(policy);
            }
        } else if (kest::core::StartsWith(name, "RULE")) {
            if (KEST_FW_RULES *rule = ReadRule(name, keys.get(), services)) {
                *tail = rule;
                tail = &rule->pNext;
                ++count;
            }
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d unknown section name=[%s]", name);
        }
    }
    KESTFWServiceFree(services);
    return count;
}

}  // namespace

int KESTFWRuleGetByAdapter(const char *szDir, const char *szAdapter, KEST_FW_INFO **ppInfo)
{
    if (szDir == nullptr || szAdapter == nullptr || ppInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The adapter's file is "<adapter>.conf" in the folder, and only there.
    if (!kest::core::CheckPathComponent(szAdapter, kest::core::kPathComponentMax - strlen(".conf"),
                                        QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return -1;
    }
    // Zeroed, so a file without an ADAPTER policy leaves policy at 0 and a file without rules
    // leaves pRules null.
    auto *info = static_cast<KEST_FW_INFO *>(calloc(1, sizeof(KEST_FW_INFO)));
    if (info == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum firewall info of %s, errno=0x%X", szAdapter, errno);
        return -1;
    }
    const std::string path = std::string(szDir) + "/" + szAdapter + ".conf";
    // A missing file is not an error: the caller gets an empty record and 0 rules. szAdapter is
    // filled only after this test, so it stays empty in that case.
    if (!QLIBCFileExist(path.c_str())) {
        *ppInfo = info;
        return 0;
    }
    snprintf(info->szAdapter, sizeof info->szAdapter, "%s", szAdapter);
    int count = ReadRules(path, info);
    if (count < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enum firewall info of %s, errno=0x%X", szAdapter,
                 QLIBCErrGet());
        // Set after the log line, which still reports the more specific error; callers see only
        // QLIB_ERR_GENERAL.
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        KESTFWInfoFree(info);
        return -1;
    }
    *ppInfo = info;
    return count;
}
