// What the storage layer takes from the volume manager: a line of the
// physical-volume listing, and a group or volume path as settings and the
// listings name it. A path that reads is read again from its own parts to
// the same record.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kest_lvm.h"

namespace {

void CheckPath(const std::string &path)
{
    // A copy of its own size, so that a read past its end is seen.
    std::vector<char> text(path.c_str(), path.c_str() + path.size() + 1);
    LVM_PATH_INFO info;
    memset(&info, 0xA5, sizeof info);
    if (KESTLvmPathParse(text.data(), &info) != 0) {
        return;
    }
    std::string again = info.szVgPath;
    if (info.szLvName[0] != '\0') {
        again += std::string("/") + info.szLvName;
    }
    LVM_PATH_INFO second;
    KEST_FUZZ_CHECK(KESTLvmPathParse(again.c_str(), &second) == 0);
    KEST_FUZZ_CHECK(memcmp(&info, &second, sizeof info) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> fields = kest::fuzz::Fields(data, size, 2);
    std::vector<char> line(fields[0].c_str(), fields[0].c_str() + fields[0].size() + 1);
    LVM_PV_SB pv = {};
    KEST_FUZZ_CHECK(KESTLvmPvParseLine(line.data(), &pv) == 0);
    KEST_FUZZ_CHECK(memchr(pv.szPvName, '\0', sizeof pv.szPvName) != nullptr &&
                    memchr(pv.szVgPath, '\0', sizeof pv.szVgPath) != nullptr &&
                    memchr(pv.szVgUUID, '\0', sizeof pv.szVgUUID) != nullptr);
    CheckPath(fields[1]);
    return 0;
}
