// An adapter's firewall rule file: its policy and the rules it can use.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kest_firewall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader takes a folder and an adapter: one private folder a run.
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/kest-fw-fuzz.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return 0;
        }
        dir = pattern;
        atexit([] { rmdir(dir.c_str()); });
    }
    const std::string file = dir + "/eth0.conf";
    FILE *out = fopen(file.c_str(), "we");
    if (out == nullptr) {
        return 0;
    }
    bool written = fwrite(data, 1, size, out) == size;
    if (fclose(out) == 0 && written) {
        KEST_FW_INFO *info = nullptr;
        if (KESTFWRuleGetByAdapter(dir.c_str(), "eth0", &info) >= 0) {
            KESTFWInfoFree(info);
        }
    }
    unlink(file.c_str());
    return 0;
}
