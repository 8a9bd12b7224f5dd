// The boot partition's restore mark, read from "kestb@ckup" on a data
// volume by the run after a cut one: every file it lets through is one of
// the partition's own, and what it reads is what a mark of that set holds.

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "boot-partition/boot_restore_mark.h"
#include "fuzz_support.h"
#include "updt_boot.h"
#include "updt_volume.h"

namespace {

std::string mark;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    snprintf(gszVolume, sizeof gszVolume, "%s", kest::fuzz::ScratchDir().c_str());
    mkdir((std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR).c_str(), 0755);
    mark = std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR "/.restore";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    kest::fuzz::WriteFile(mark, text);
    std::vector<updt::boot::MarkedFile> set;
    int found = updt::boot::ReadRestoreMark(&set);
    KEST_FUZZ_CHECK(found == 1 || found == -1);
    if (found != 1) {
        return 0;
    }
    std::string again;
    for (const updt::boot::MarkedFile &file : set) {
        KEST_FUZZ_CHECK(file.file == "zImage" || file.file == "rd.bin" || file.file == "vendor" ||
                        file.file == "checksum.kest");
        again += (file.put ? "put " : "remove ") + file.file + "\n";
    }
    // Each line one file, the last one's end optional.
    KEST_FUZZ_CHECK(again == text || again == text + "\n");
    return 0;
}
