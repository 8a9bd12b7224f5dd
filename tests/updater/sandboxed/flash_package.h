#ifndef KEST_TESTS_FLASH_PACKAGE_H
#define KEST_TESTS_FLASH_PACKAGE_H

// A package directory with boot images for the flash tests, the run state
// the upgrade road sets up for the boot flash, and the reference upgrade.

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/updater/flash_fixture.h"
#include "updt_patch.h"
#include "updt_workdir.h"

namespace kest::test {

inline const std::string kWorkDir = "/volume1/upd@te";

// Writes the files into an empty work directory, which becomes the current
// one, as it is during an upgrade.
inline void WritePackage(const std::map<std::string, std::string> &files)
{
    sandbox::RunProgram({"/bin/rm", "-rf", kWorkDir});
    sandbox::MakeDirs(kWorkDir);
    for (const auto &[name, content] : files) {
        WriteFile(kWorkDir + "/" + name, content);
    }
    ASSERT_EQ(chdir(kWorkDir.c_str()), 0);
    snprintf(gszWorkDir, sizeof gszWorkDir, "%s", kWorkDir.c_str());
}

// gPatchInfo holds the boot flash's six records, as at the start of a run.
inline void UseBootFlash()
{
    memset(gPatchInfo, 0, sizeof gPatchInfo);
    memcpy(gPatchInfo, gFlashPatchTable, sizeof gFlashPatchTable);
    gPatchCount = UPDT_FLASH_PATCH_COUNT;
    gPartDevice = gFlashPartDevice;
    gszDevMtdPartition = "/dev/mtd5";
    gEraseBlockSize = 0;
}

// The reference upgrade of the flash tests: six images, one of which
// outgrows its partition.
namespace reference {

// The flash before: RedBoot 2 blocks, zImage 4, rd.gz 4, vendor, RedBoot
// Config and the directory 1 each, every image half its partition.
inline FlashLayout Before()
{
    return BootFlash({2, 4, 4, 1, 1, 1});
}

// The package's images in partition order and the flash they make: the
// kernel outgrows its partition by one block, which the ramdisk gives up.
inline const std::vector<std::string> kImages = {
    ImageBytes(0x1900, 30), ImageBytes(0x4800, 31), ImageBytes(0x2000, 32),
    ImageBytes(0x900, 33),  ImageBytes(0x300, 34),
};
inline const char *const kFiles[] = {"RedBoot.msys", "zImage",         "rd.bin",
                                     "vendor",       "RedBoot Config", "FIS Directory"};

inline FlashLayout After()
{
    FlashLayout layout = BootFlash({2, 5, 3, 1, 1, 1});
    for (size_t i = 0; i < kImages.size(); ++i) {
        layout.parts[i].data = kImages[i];
    }
    return layout;
}

// The files of the package: the first `count` images (the directory's image,
// sixth, describes the new layout).
inline std::map<std::string, std::string> Package(size_t count = 6)
{
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < count && i < 5; ++i) {
        files[kFiles[i]] = kImages[i];
    }
    if (count == 6) {
        files[kFiles[5]] = EncodeFisDirectory(DirectoryOf(After()));
    }
    return files;
}

}  // namespace reference

}  // namespace kest::test

#endif
