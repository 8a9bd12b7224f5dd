// The boot partition's restore mark, the name of a file at the partition's
// top that other processes of the appliance mount too, read by the run after
// a cut one: every file it lets through is one of the partition's own, named
// once, its volume one a run could have had, and a name read is the name the
// same mark is written as.

#include <climits>
#include <string>
#include <vector>

#include "boot-partition/boot_restore_mark.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    updt::boot::RestoreMark mark;
    if (!updt::boot::ParseRestoreMarkName(name, &mark)) {
        return 0;
    }
    KEST_FUZZ_CHECK(!mark.set.empty());
    std::vector<std::string> seen;
    for (const updt::boot::MarkedFile &file : mark.set) {
        KEST_FUZZ_CHECK(file.file == "zImage" || file.file == "rd.bin" || file.file == "vendor" ||
                        file.file == "checksum.kest");
        for (const std::string &earlier : seen) {
            KEST_FUZZ_CHECK(earlier != file.file);
        }
        seen.push_back(file.file);
        KEST_FUZZ_CHECK(file.put || (file.size.empty() && file.crc.empty()));
    }
    KEST_FUZZ_CHECK(!mark.volume.empty() && mark.volume[0] == '/' && mark.volume.size() < 32 &&
                    mark.volume.find('\0') == std::string::npos);
    KEST_FUZZ_CHECK(name.size() <= NAME_MAX && name.find('/') == std::string::npos);
    KEST_FUZZ_CHECK(updt::boot::RestoreMarkName(mark) == name);
    return 0;
}
