#ifndef KEST_SERVICES_PAP_SECRET_LINE_H
#define KEST_SERVICES_PAP_SECRET_LINE_H

// An account line of the PPPoE client's pap-secrets ("user * password").

#include <string>

namespace kest::services {

// The password of the line when it is the account of the escaped user name:
// true. Comment lines and lines without a server field "*" are no account.
bool PapSecretLineRead(const std::string &line, const std::string &escapedUser,
                       std::string *password);

}  // namespace kest::services

#endif
