/*
 * The file names here bound what a restore mark may name.
 */
#include "updt_boot.h"

const PATCHINFO gKestBootPatchInfo[KEST_BOOT_PATCH_COUNT] = {
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0, 0},
};
