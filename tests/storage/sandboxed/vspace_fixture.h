#ifndef KEST_TESTS_VSPACE_FIXTURE_H
#define KEST_TESTS_VSPACE_FIXTURE_H

// What the tests of the layer status file, the operation table and the layer
// actions share: space records, the status file's lines, and the lock's
// pauses recorded instead of waited for.

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core_clock.h"
#include "kest_raid.h"
#include "kest_space.h"
#include "kest_vspace.h"
#include "support/appliance/appliance.h"

namespace kest::test {

constexpr const char *kStatusFile = VSPACE_LAYER_STATUS_FILE;
constexpr const char *kArchiveFile = VSPACE_LAYER_ARCHIVE_FILE;

// The record of a space whose uuid is its RAID's (a custom RAID), or of a
// space without one when uuid is null.
struct SpaceRecord {
    SPACE_INFO *p;
    SpaceRecord(const char *dev, const char *path, int type = SPACE_TYPE_VOLUME,
                const char *uuid = "U2")
        : p(KESTSpaceInfoAlloc())
    {
        snprintf(p->szDevPath, sizeof p->szDevPath, "%s", dev);
        snprintf(p->szSpacePath, sizeof p->szSpacePath, "%s", path);
        snprintf(p->szPoolPath, sizeof p->szPoolPath, "%s", dev);
        p->spaceType = type;
        p->deviceType = SPACE_DEVICE_TYPE_CUSTOM;
        if (uuid != nullptr) {
            RAID_INFO *raid = KESTRaidInfoAlloc();
            snprintf(raid->szDevPath, sizeof raid->szDevPath, "%s", dev);
            snprintf(raid->szUUID, sizeof raid->szUUID, "%s", uuid);
            KESTRaidListPush(&p->pRaidList, raid);
        }
    }
    ~SpaceRecord() { KESTSpaceInfoFree(p); }
    SpaceRecord(const SpaceRecord &) = delete;
    SpaceRecord &operator=(const SpaceRecord &) = delete;
};

inline std::vector<unsigned> &LockPauses()
{
    static std::vector<unsigned> pauses;
    return pauses;
}

// A test whose lock pauses are recorded, with the archive's folder made.
class LayerFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LockPauses().clear();
        saved_ = kest::core::clockPause;
        kest::core::clockPause = [](uint64_t microseconds) {
            LockPauses().push_back(static_cast<unsigned>(microseconds / 1000));
        };
        mkdir("/etc/space", 0700);
    }
    void TearDown() override { kest::core::clockPause = saved_; }

    static void WriteStatus(const std::string &content) { WriteFile(kStatusFile, content); }
    static std::string Status() { return Exists(kStatusFile) ? ReadFile(kStatusFile) : "(none)"; }

private:
    void (*saved_)(uint64_t) = nullptr;
};

}  // namespace kest::test

#endif
