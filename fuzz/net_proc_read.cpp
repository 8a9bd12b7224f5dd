// The kernel's network tables as the probes read them: the input is a
// /proc/net/dev text, then (after a NUL byte) a /proc/net/tcp or udp text.
// The counters fill at most the table's records, each with a bounded name;
// the ports found are distinct, within the range asked and the room given.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "network/net_proc_read.h"
#include "fuzz_support.h"

namespace {

// A stream of the text, or null for an empty one (which fmemopen refuses).
FILE *Open(std::string &text)
{
    return text.empty() ? nullptr : fmemopen(&text[0], text.size(), "r");
}

void CheckCounters(std::string &text)
{
    constexpr int kRoom = 4;
    KEST_NET_STAT table[kRoom + 1] = {};
    FILE *dev = Open(text);
    if (dev == nullptr) {
        return;
    }
    const int count = kest::services::NetDevRead(dev, table, kRoom);
    fclose(dev);
    KEST_FUZZ_CHECK(count >= 0 && count <= kRoom && table[kRoom].valid == 0);
    for (int i = 0; i < count; ++i) {
        KEST_FUZZ_CHECK(table[i].valid == 1);
        KEST_FUZZ_CHECK(memchr(table[i].szName, '\0', sizeof table[i].szName) != nullptr);
        KEST_FUZZ_CHECK(strstr(table[i].szName, "mon.") == nullptr);
    }
}

void CheckPorts(std::string &text, int low, int high, int room)
{
    FILE *sockets = Open(text);
    if (sockets == nullptr) {
        return;
    }
    std::vector<int> ports(static_cast<size_t>(room) + 1, -1);
    int found = 0;
    kest::services::NetPortsUsedRead(sockets, low, high, ports.data(), room, &found);
    fclose(sockets);
    KEST_FUZZ_CHECK(found >= 0 && found <= room && ports[static_cast<size_t>(room)] == -1);
    for (int i = 0; i < found; ++i) {
        KEST_FUZZ_CHECK(ports[i] >= low && ports[i] <= high);
        KEST_FUZZ_CHECK(std::count(ports.begin(), ports.begin() + found, ports[i]) == 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> fields = kest::fuzz::Fields(data, size, 2);
    CheckCounters(fields[0]);
    CheckPorts(fields[1], 0, 65535, 64);
    CheckPorts(fields[1], 1024, 8080, 2);
    CheckPorts(fields[1], 0, 0, 0);
    return 0;
}
