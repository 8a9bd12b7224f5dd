/*
 * Cuts a rule's "SYS:" list down to the services found in pServices, and copies any other port
 * text unchanged. If only ssh and nfs are known, "SYS:ssh,foo,nfs" becomes "SYS:ssh,nfs". The
 * result comes from strdup, so the caller must free it.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_log.h"

namespace {

constexpr const char kSystemList[] = "SYS:";

char *Copy(const std::string &text)
{
    char *copy = strdup(text.c_str());
    if (copy == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d strdup for [%s] error, errno=%m", text.c_str());
    }
    return copy;
}

}  // namespace

char *KESTFWRuleServFilter(const char *szPorts, KEST_FW_SERVICE *pServices)
{
    if (szPorts == nullptr) {
        return nullptr;
    }
    // sizeof also counts the terminator, so the prefix length is 5 - 1 = 4.
    const size_t prefix = sizeof kSystemList - 1;
    if (strncmp(szPorts, kSystemList, prefix) != 0) {
        return Copy(szPorts);
    }
    std::string kept;
    const std::string names = szPorts + prefix;
    for (size_t start = 0; start <= names.size();) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) {
            comma = names.size();
        }
        const std::string name = names.substr(start, comma - start);
        // Empty names, as in "ssh,,nfs", are skipped. Without a service list no name can match and
        // the rule is dropped.
        if (!name.empty() && pServices != nullptr &&
            KESTFWServiceFind(pServices, name.c_str()) != nullptr) {
            kept += (kept.empty() ? "" : ",") + name;
        }
        // After the last name comma equals names.size(), so start moves one past it and the loop
        // ends.
        start = comma + 1;
    }
    // A rule naming no service this appliance knows is dropped.
    return kept.empty() ? nullptr : Copy(kSystemList + kept);
}
