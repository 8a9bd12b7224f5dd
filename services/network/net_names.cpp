/*
 * Guards the names and addresses that callers put into network file paths and contents. Both
 * checks bound the text by its field before reading it, so a field without a NUL is refused and
 * not read past its end.
 */
#include "net_names.h"

#include <arpa/inet.h>
#include <cstring>

#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::services {

bool NetNameIsSafe(const char *szName, size_t cbField, kest::core::CheckSite site)
{
    // A field without its NUL is longer than any name it may hold.
    size_t length = strnlen(szName, cbField);
    // The limit is the smaller of the field's room and 15: a 10-byte field allows 9 characters, a
    // 64-byte one 15.
    if (!kest::core::CheckPathComponent(szName, length, cbField - 1 < 15 ? cbField - 1 : 15,
                                        QLIB_ERR_BAD_PARAMETER, site)) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = szName[i];
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed) {
            // site is the caller's, so the log and the error point there.
            QLIBCLog(LOG_ERR,
                     "%s:%d name [%.*s] refused for a file name: a byte other than a "
                     "letter, a digit, \".\", \"_\" or \"-\"",
                     site.file, site.line, static_cast<int>(length), szName);
            QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, site.file, site.line);
            return false;
        }
    }
    return true;
}

bool Ipv4TextIsValid(const char *szText, size_t cbField)
{
    in_addr parsed;
    // The length test comes first, as inet_pton reads on until a NUL.
    return strnlen(szText, cbField) < cbField && inet_pton(AF_INET, szText, &parsed) == 1;
}

}  // namespace kest::services
