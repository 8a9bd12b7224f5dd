// The flash-image directory as the updater reads it from the boot flash: the
// input is the directory partition's content on a simulated flash. The
// entries read must be those the bytes hold, and the plan the updater makes
// of them for a package (zImage outgrowing its partition by a block) must
// keep every erase block it moves.

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "support/updater/flash_fixture.h"
#include "updt_mtd.h"
#include "updt_patch.h"

namespace {

kest::test::FlashLayout layout;
size_t directoryBytes = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    layout = kest::test::BootFlash({4, 6, 8, 2, 1, 2});
    directoryBytes = layout.parts.back().blocks * layout.eraseSize;
    // The package: a kernel one block larger than its partition, a small
    // ramdisk and vendor image; no boot loader, whose check would run cksum.
    std::string package = kest::fuzz::ScratchDir() + "/package";
    mkdir(package.c_str(), 0755);
    if (chdir(package.c_str()) != 0) {
        return 1;
    }
    kest::fuzz::WriteFile("zImage", std::string(7 * layout.eraseSize - 100, 'z'));
    kest::fuzz::WriteFile("rd.bin", std::string(1024, 'r'));
    kest::fuzz::WriteFile("vendor", std::string(layout.eraseSize, 'v'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    layout.parts.back().data.assign(reinterpret_cast<const char *>(data),
                                    size < directoryBytes ? size : directoryBytes);
    if (layout.parts.back().data.empty()) {
        layout.parts.back().data = "\xFF";  // an empty one would be generated
    }
    kest::test::BuildFlash(layout);

    std::string padded = layout.parts.back().data;
    padded.resize(directoryBytes, '\xFF');
    std::vector<kest::test::FisEntry> expected = kest::test::DecodeFisDirectory(padded);
    const bool ended = expected.size() < directoryBytes / sizeof(FIS_DIR_ENTRY);

    int bytes = -1;
    int count = KESTMTDGetPartitionInfo("/dev/mtd5", nullptr, 0, &bytes);
    // A directory without an erased entry after it runs into the end of its
    // partition: that is a read error, not more entries.
    KEST_FUZZ_CHECK(ended ? count == static_cast<int>(expected.size()) : count == -1);
    if (count <= 0) {
        return 0;
    }
    KEST_FUZZ_CHECK(bytes == count * static_cast<int>(sizeof(FIS_DIR_ENTRY)));
    std::vector<FIS_DIR_ENTRY> entries(static_cast<size_t>(count));
    KEST_FUZZ_CHECK(KESTMTDGetPartitionInfo("/dev/mtd5", entries.data(), bytes, &bytes) == count);
    for (int i = 0; i < count; ++i) {
        const FIS_DIR_ENTRY &entry = entries[static_cast<size_t>(i)];
        const kest::test::FisEntry &want = expected[static_cast<size_t>(i)];
        KEST_FUZZ_CHECK(std::string(entry.name, strnlen(entry.name, sizeof entry.name)) ==
                        want.name);
        KEST_FUZZ_CHECK(entry.flash_base == want.flashBase && entry.size == want.size &&
                        entry.data_length == want.dataLength);
    }

    memcpy(gPatchInfo, gFlashPatchTable, sizeof gFlashPatchTable);
    gPatchCount = UPDT_FLASH_PATCH_COUNT;
    if (UPDTInitPatchInfo(entries.data(), count) != 0) {
        return 0;
    }
    PATCHINFO plan[UPDT_PATCH_MAX];
    memcpy(plan, gPatchInfo, sizeof plan);
    if (ErrUPDTAdjustPartitionSize(plan, gPatchCount) == 0) {
        long long moved = 0;
        for (int i = 0; i < gPatchCount; ++i) {
            moved += plan[i].nmoved;
        }
        KEST_FUZZ_CHECK(moved == 0);
        KEST_FUZZ_CHECK(!UPDTHasNegativeBalance(plan, gPatchCount));
    }
    return 0;
}
