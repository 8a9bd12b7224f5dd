/*
 * Finds the IPv4 addresses of a NetBIOS name by running the lookup tool and picking the matching
 * lines of its output. An empty result covers both a name without an answer and a tool that could
 * not be run.
 */
#include "netbios_lookup.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "kest_net_probe.h"
#include "program_output.h"

namespace kest::services {

namespace {

// The tool's standard output, line by line; nothing when it cannot be run.
std::vector<std::string> Lines(const char *host)
{
    std::vector<std::string> lines;
    ProgramOutput({KEST_NETBIOS_LOOKUP, host}, &lines);
    return lines;
}

}  // namespace

// A leading dash could be taken for an option by the tool; a dot or colon marks a DNS name or an
// address.
bool NetbiosAsksAbout(const char *szHost)
{
    return szHost[0] != '\0' && szHost[0] != '-' && strpbrk(szHost, ".:") == nullptr;
}

std::vector<std::string> NetbiosLookup(const char *szHost)
{
    std::vector<std::string> addresses;
    // With the "<" included, a search for NAS does not match a line about NAS2<00>.
    const std::string answer = std::string(szHost) + "<";
    for (const std::string &line : Lines(szHost)) {
        if (line.find(answer) == std::string::npos) {
            continue;
        }
        char word[64] = "";
        in_addr parsed;
        // Only a first word that parses as an IPv4 address is kept, which drops message lines that
        // happen to repeat the name.
        if (sscanf(line.c_str(), "%63s", word) == 1 && inet_pton(AF_INET, word, &parsed) == 1) {
            addresses.emplace_back(word);
        }
    }
    return addresses;
}

}  // namespace kest::services
