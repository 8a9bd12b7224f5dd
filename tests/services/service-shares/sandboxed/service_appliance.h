#ifndef KEST_TESTS_SERVICE_APPLIANCE_H
#define KEST_TESTS_SERVICE_APPLIANCE_H

// The accounts and shares that the home path check and the service shares
// look up. Inside the sandbox only.

#include <string>

namespace kest::test {

// The account files: alice's home is where the homes link shows it, bob's
// is elsewhere, eve's account expired in 1970.
void WriteAccounts();

// smb.conf of [global] and these share sections, with a time of its own
// each time so that the share database follows.
void WriteSmbConf(const std::string &shares);

}  // namespace kest::test

#endif
