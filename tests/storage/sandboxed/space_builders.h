/*
 * These helpers put space state on disks in the form the storage library reads, then turn what the
 * library reports into values a test can compare. A block is filled in memory by one helper and
 * written through the library by another, while the pool store is composed byte by byte and
 * bypasses the library. Reading back goes through the library's own enumeration. Several helpers
 * check their own steps with gtest, so a failed step shows up in the calling test.
 */
#ifndef KEST_TESTS_SPACE_BUILDERS_H
#define KEST_TESTS_SPACE_BUILDERS_H

// What the tests of the space map and of space deletion build spaces from:
// superblocks on member disks, a pool's metadata store, the space list and
// map as lines, and whether a storage lock is free.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "kest_space.h"
#include "kest_space_list.h"
#include "kest_space_pool.h"
#include "program_run.h"

namespace kest::test {

using Lines = std::vector<std::string>;

// Lets a Block free its record with the library's own call when it goes out of scope.
struct BlockFree {
    void operator()(KEST_BLOCK *block) const { KESTSpaceBlockFree(block); }
};
using Block = std::unique_ptr<KEST_BLOCK, BlockFree>;

// An empty vgPath leaves the group fields as the allocator set them and ignores vgUuid; neither
// may be null when a group is given.
inline Block SpaceBlock(int type, const char *reference, const char *vgPath = "",
                        const char *vgUuid = "")
{
    Block block(KESTSpaceBlockAlloc());
    snprintf(block->szMagic, sizeof block->szMagic, KEST_BLOCK_MAGIC);
    block->version = KEST_BLOCK_VERSION;
    block->spaceType = static_cast<uint32_t>(type);
    snprintf(block->szReference, sizeof block->szReference, "%s", reference);
    // Derived from the type alone, so two blocks of type 3 both carry "reuse_3".
    snprintf(block->szReuseId, sizeof block->szReuseId, "reuse_%d", type);
    snprintf(block->szDescription, sizeof block->szDescription, "described %s", reference);
    if (*vgPath != '\0') {
        block->lvm = 1;
        block->pvCount = 2;
        snprintf(block->szVgPath, sizeof block->szVgPath, "%s", vgPath);
        snprintf(block->szVgUUID, sizeof block->szVgUUID, "%s", vgUuid);
    }
    return block;
}

inline void WriteBlock(const std::vector<const char *> &disks, const KEST_BLOCK *block)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(128);
    for (const char *disk : disks) {
        QLIBCSzListPush(&list, disk);
    }
    // EXPECT rather than ASSERT, so the list is still freed after a failure.
    EXPECT_EQ(KESTSpaceDiskBlockSet(list, block), 0);
    QLIBCSzListFree(list);
}

// The pool store of a group with its records.
inline void WritePoolMeta(const std::string &store,
                          const std::vector<std::pair<std::string, std::string>> &records)
{
    // Most significant byte first whatever the host's order: 258 becomes 0, 0, 1, 2.
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // Also cuts longer text to the width, which keeps later fields at their offsets.
    auto padded = [](std::string text, size_t width) {
        text.resize(width, '\0');
        return text;
    };
    // The header takes 64 + 4 + 4 = 72 bytes, the last four holding the record count.
    std::string bytes =
        padded(KEST_POOL_META_MAGIC, 64) + u32(1) + u32(static_cast<uint32_t>(records.size()));
    for (const auto &record : records) {
        bytes += padded(record.first, KEST_POOL_META_FIELD_SIZE) +
                 padded(record.second, KEST_POOL_META_FIELD_SIZE);
    }
    // Without O_CREAT or O_TRUNC the store must already exist, and bytes beyond those written
    // stay.
    int fd = open(store.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << store;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Each space: type, device, space path, arrays, the group's path and flag.
inline Lines Spaces()
{
    SPACE_FILTER all = {};
    SPACE_INFO *list = nullptr;
    int count = KESTSpaceInfoEnum(&all, &list);
    Lines lines;
    for (const SPACE_INFO *space = list; space != nullptr; space = space->pNext) {
        std::string raids;
        for (const RAID_LIST *node = space->pRaidList; node != nullptr; node = node->pNext) {
            raids += (raids.empty() ? "" : ",") + std::string(node->pInfo->szDevPath);
        }
        lines.push_back(std::to_string(space->spaceType) + " " + space->szDevPath + " [" +
                        space->szSpacePath + "] raids=" + raids +
                        (space->pVgInfo ? std::string(" vg=") + space->pVgInfo->szPath : ""));
    }
    // A failed enumeration returning -1 with no list is caught here, as -1 differs from 0 lines.
    EXPECT_EQ(count, static_cast<int>(lines.size()));
    KESTSpaceInfoFree(list);
    return lines;
}

inline bool XmlAccepted()
{
    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kSearchPath;
    return kest::core::Run({"xmllint", "--noout", SPACE_MAP_FILE}, options).Succeeded();
}

// Whether a second process could take the storage lock right now.
inline bool LockFreeElsewhere(int bit)
{
    pid_t pid = fork();
    if (pid == 0) {
        // _exit keeps the child from running the test program's exit handlers or flushing its
        // copied buffers.
        _exit(KESTSpaceLock(bit, 0) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kest::test

#endif
