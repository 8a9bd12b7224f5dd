#ifndef KEST_SERVICES_PPPOE_FILES_H
#define KEST_SERVICES_PPPOE_FILES_H

// The PPPoE client's files and how a user name is written in them.

#include <string>

namespace kest::services {

constexpr const char *kPppoeConf = "/etc/ppp/pppoe.conf";
constexpr const char *kPapSecrets = "/etc/ppp/pap-secrets";

// Both files write a user name with a backslash before every "#".
inline std::string EscapePppoeUser(const std::string &user)
{
    std::string escaped;
    for (char c : user) {
        if (c == '#') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

inline std::string UnescapePppoeUser(const std::string &escaped)
{
    std::string user;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '#') {
            continue;
        }
        user += escaped[i];
    }
    return user;
}

}  // namespace kest::services

#endif
