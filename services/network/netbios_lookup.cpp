/*
 * Runs the NetBIOS lookup tool on one host name and picks IPv4 addresses out of its captured
 * output.
 */
#include "netbios_lookup.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "kest_net_probe.h"
#include "program_run.h"
#include "text_lines.h"

namespace kest::services {

bool NetbiosAsksAbout(const char *szHost)
{
    return szHost[0] != '\0' && szHost[0] != '-' && strpbrk(szHost, ".:") == nullptr;
}

std::vector<std::string> NetbiosLookup(const char *szHost)
{
    std::vector<std::string> addresses;
    const std::string answer = std::string(szHost) + "<";
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kCapture;
    std::string output;
    // The outcome of the run is not looked at: output without a matching line leaves the vector
    // empty.
    kest::core::Run({KEST_NETBIOS_LOOKUP, szHost}, io, &output);
    for (const std::string &line : kest::core::SplitLines(output)) {
        // For the host nas, a reply holding "nas<00>" passes, while a progress line that only
        // mentions nas is skipped.
        if (line.find(answer) == std::string::npos) {
            continue;
        }
        char word[64] = "";
        in_addr parsed;
        if (sscanf(line.c_str(), "%63s", word) == 1 && inet_pton(AF_INET, word, &parsed) == 1) {
            addresses.emplace_back(word);
        }
    }
    return addresses;
}

}  // namespace kest::services
