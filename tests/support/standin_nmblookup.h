#ifndef KEST_TEST_STANDIN_NMBLOOKUP_H
#define KEST_TEST_STANDIN_NMBLOOKUP_H

// The appliance's NetBIOS name tool, "/usr/kest/bin/nmblookup <name>", as it
// answers: a line "querying <name> on <broadcast>", then "<address>
// <name><00>" for every address the table gives the name (exit 0), or
// "name_query failed to find name <name>" (exit 1). Inside the sandbox only;
// its calls are recorded like every stand-in's (StandInCalls).

#include <string>
#include <utility>
#include <vector>

namespace kest::test {

constexpr const char *kNmblookup = "/usr/kest/bin/nmblookup";

// {name, address} rows; a name may have several, the address is printed as
// it is given.
void InstallStandInNmblookup(const std::vector<std::pair<std::string, std::string>> &table);

}  // namespace kest::test

#endif
