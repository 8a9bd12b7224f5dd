#include "netbios_lookup.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

#include "domain/domain_internal.h"
#include "kest_net_probe.h"
#include "outside-tools/tool_run.h"

namespace kest::services {

bool NetbiosAsksAbout(const char *szHost)
{
    return szHost[0] != '\0' && szHost[0] != '-' && strpbrk(szHost, ".:") == nullptr;
}

std::vector<std::string> NetbiosLookup(const char *szHost)
{
    std::vector<std::string> addresses;
    const std::string answer = std::string(szHost) + "<";
    ToolIo io;
    io.out = ToolIo::Out::kCapture;
    std::string output;
    ToolRun({KEST_NETBIOS_LOOKUP, szHost}, io, &output);
    for (const std::string &line : domain::Lines(output)) {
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
