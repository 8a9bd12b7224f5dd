#include "net_names.h"

#include <arpa/inet.h>
#include <cstring>

#include "path_name.h"

namespace kest::services {

bool NetNameIsSafe(const char *szName, size_t cbField)
{
    size_t length = strnlen(szName, cbField);
    if (length == cbField || !kest::core::IsPathComponent(std::string_view(szName, length), 15)) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = szName[i];
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool Ipv4TextIsValid(const char *szText, size_t cbField)
{
    in_addr parsed;
    return strnlen(szText, cbField) < cbField && inet_pton(AF_INET, szText, &parsed) == 1;
}

}  // namespace kest::services
