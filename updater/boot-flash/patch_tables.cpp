// The plan's state and the boot flash's fixed tables.

#include "updt_patch.h"

// The partition's name and its file's name can differ: rd.gz goes with rd.bin.
const PATCHINFO gFlashPatchTable[UPDT_FLASH_PATCH_COUNT] = {
    {"RedBoot", "RedBoot.msys", 0, 0, 0, 0, 0, 0, 1},
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0, 1},
    {"RedBoot Config", "RedBoot Config", 0, 0, 0, 0, 0, 0, 1},
    {"FIS Directory", "FIS Directory", 0, 0, 0, 0, 0, 0, 1},
};

// The null pair closes the list, hence one element more than the patch count.
const UPDT_PART_DEVICE gFlashPartDevice[UPDT_FLASH_PATCH_COUNT + 1] = {
    {"RedBoot", "/dev/mtd0"}, {"zImage", "/dev/mtd1"},         {"rd.gz", "/dev/mtd2"},
    {"vendor", "/dev/mtd3"},  {"RedBoot Config", "/dev/mtd4"}, {"FIS Directory", "/dev/mtd5"},
    {nullptr, nullptr},
};

PATCHINFO gPatchInfo[UPDT_PATCH_MAX];
int gPatchCount = 0;
const UPDT_PART_DEVICE *gPartDevice = gFlashPartDevice;
// The same path as the FIS Directory row above. UPDTRollBack finds the directory's record by
// comparing the two, so they must change together.
const char *gszDevMtdPartition = "/dev/mtd5";
// UPDTInitPatchRecord divides by this and refuses to work while it is 0.
uint32_t gEraseBlockSize = 0;
