/*
 * Checks and cleans the small texts found in service definitions: section names, port numbers and
 * surrounding blanks. The functions share no state and can be called in any order.
 */
#include "service_conf_text.h"

#include <algorithm>
#include <cctype>
#include <syslog.h>

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::services {

bool IsServiceSectionName(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0') {
        return false;
    }
    for (const char *c = szName; *c != '\0'; ++c) {
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '.' && *c != '_') {
            return false;
        }
    }
    return true;
}

int ServicePortNumber(const std::string &text)
{
    long port = text.empty() ? -1 : 0;
    for (char c : text) {
        if (!isdigit(static_cast<unsigned char>(c))) {
            port = -1;
            break;
        }
        // Capping at 65536 keeps a long run of digits from overflowing: "99999999" reaches 99999
        // at the fifth digit, is held at 65536 and stays there, so it is refused below.
        port = std::min(port * 10 + (c - '0'), 65536L);  // held above the largest port
    }
    if (port >= 0 && port <= 65535) {
        return static_cast<int>(port);
    }
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    if (!text.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d illegal ports number, port=%s, kesterr=" QLIB_ERR_FMT,
                 text.c_str(), QLIB_ERR_ARGS);
    }
    return -1;
}

std::string Trimmed(const std::string &text)
{
    const char *blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    // For " a b " first is 1 and the last non-blank is 3, so three characters, "a b", are kept.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace kest::services
