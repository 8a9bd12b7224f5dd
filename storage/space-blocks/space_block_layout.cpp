/*
 * Maps each block field to its place on disk for every version, and picks the layout for a given
 * version. A row ties a field's offset and width in KEST_BLOCK to one disk offset per version, so
 * one loop over the table can read versions 1 to 5. Fields move when others are put before them:
 * version 5 adds the two cache fields at 972 and 976, which shifts the LVM and RAID rows by 260,
 * as lvm goes from 972 to 1232.
 */
#include <cstddef>

#include "space_int.h"

namespace kest::storage {

namespace {

// Marks a field that a version does not hold; ReadSpaceBlock skips such rows before any seek.
constexpr int A = kBlockAbsent;

}  // namespace

// The on-disk layouts of versions 0 to 5; version 0 holds the head alone.
const BlockField kBlockFields[] = {
    // kind, part, in memory, width, offsets by version 0 1 2 3 4 5
    {BlockFieldKind::kNumber,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, spaceType),
     4,
     {A, 68, 68, 68, 68, 68}},
    {BlockFieldKind::kText,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, szReference),
     KEST_BLOCK_REFERENCE_SIZE,
     {A, 72, 72, 72, 72, 72}},
    {BlockFieldKind::kText,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, szReuseId),
     KEST_BLOCK_REUSE_ID_SIZE,
     {A, A, A, A, 328, 328}},
    {BlockFieldKind::kText,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, szDescription),
     KEST_BLOCK_DESCRIPTION_SIZE,
     {A, A, A, A, 456, 456}},
    {BlockFieldKind::kNumber,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, crossEnclosure),
     4,
     {A, A, A, 328, 968, 968}},
    {BlockFieldKind::kNumber,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, cacheMode),
     4,
     {A, A, A, A, A, 972}},
    {BlockFieldKind::kText,
     BlockPart::kSpace,
     offsetof(KEST_BLOCK, szCacheUUID),
     KEST_BLOCK_CACHE_UUID_SIZE,
     {A, A, A, A, A, 976}},
    {BlockFieldKind::kNumber,
     BlockPart::kLvm,
     offsetof(KEST_BLOCK, lvm),
     4,
     {A, 328, 328, 332, 972, 1232}},
    {BlockFieldKind::kText,
     BlockPart::kLvm,
     offsetof(KEST_BLOCK, szVgPath),
     KEST_BLOCK_VG_PATH_SIZE,
     {A, 332, 332, 336, 976, 1236}},
    {BlockFieldKind::kText,
     BlockPart::kLvm,
     offsetof(KEST_BLOCK, szVgUUID),
     KEST_BLOCK_VG_UUID_SIZE,
     {A, 460, 460, 464, 1104, 1364}},
    {BlockFieldKind::kNumber,
     BlockPart::kLvm,
     offsetof(KEST_BLOCK, pvCount),
     4,
     {A, 716, 716, 720, 1360, 1620}},
    {BlockFieldKind::kRaidCount, BlockPart::kRaid, 0, 4, {A, A, 720, 724, 1364, 1624}},
};

// Taken from the table, so a new row is counted by itself.
const size_t kBlockFieldCount = sizeof kBlockFields / sizeof kBlockFields[0];

// Versions 1 and 2 move up to layout 5, where lvm lies at 1232 and not at 328. Version 3 keeps its
// own layout, and everything else, 0 and unknown numbers included, gets layout 4.
uint32_t BlockWriteLayout(uint32_t version)
{
    switch (version) {
    case 1:
    case 2:
    case 5:
        return 5;
    case 3:
        return 3;
    default:
        return 4;
    }
}

}  // namespace kest::storage
