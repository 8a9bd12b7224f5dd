#ifndef KEST_TESTS_SHARED_NAME_SWEEP_H
#define KEST_TESTS_SHARED_NAME_SWEEP_H

// The planted-name sweeps of the disk and storage libraries: for each row of
// core's table of shared names that a library uses, a driver that lays every
// plant of Plants() at the name and calls the library's exported functions
// that use it. A test of each suite holds the drivers to the table, so that a
// new row without one fails.

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shared_names.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"

namespace kest::test {

// A driver: the rows of the table it drives (a prefix row by its prefix) and
// its run over every plant.
struct NameSweep {
    std::vector<const char *> rows;
    const char *what;  // the test's name
    void (*run)();
};

// The rows that `user` uses without a driver among `sweeps`, and the drivers
// whose row is none of the user's rows.
inline std::vector<std::string> RowsWithoutSweep(const char *user,
                                                 const std::vector<NameSweep> &sweeps)
{
    std::vector<std::string> unmatched;
    std::vector<std::string> rows;
    for (const kest::core::SharedName *row = kest::core::SharedNames(); row->path != nullptr;
         ++row) {
        if (strcmp(row->user, user) != 0) {
            continue;
        }
        rows.push_back(row->path);
        bool driven = false;
        for (const NameSweep &sweep : sweeps) {
            for (const char *path : sweep.rows) {
                driven = driven || strcmp(path, row->path) == 0;
            }
        }
        if (!driven) {
            unmatched.push_back(std::string("no driver: ") + row->path);
        }
    }
    for (const NameSweep &sweep : sweeps) {
        for (const char *path : sweep.rows) {
            bool known = false;
            for (const std::string &row : rows) {
                known = known || row == path;
            }
            if (!known) {
                unmatched.push_back(std::string("no such row: ") + path);
            }
        }
    }
    return unmatched;
}

inline void PrintTo(const NameSweep &sweep, std::ostream *out)
{
    *out << sweep.what;
}

// The test name of a driver.
inline std::string SweepName(const testing::TestParamInfo<NameSweep> &info)
{
    return info.param.what;
}

// A parameterized suite of sweeps: each driver a test of its own, named by
// SweepName. Each library writes its own TEST_P and INSTANTIATE_TEST_SUITE_P,
// so that the test names stand in its sources.
class SharedNameSweepRow : public testing::TestWithParam<NameSweep> {};

// A file of the planting user at the name.
inline void LayUsersFile(const std::string &path, const std::string &content, mode_t mode = 0644)
{
    WriteFile(path, content, mode);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(chown(path.c_str(), kPlantingUser, kPlantingUser), 0);
}

// Root's own folder of `mode` at the name, without what a plant laid inside.
inline void ExpectFreshFolder(const std::string &path, mode_t mode)
{
    struct stat st = {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
    EXPECT_FALSE(Exists(path + "/inside")) << path;
}

// One plant laid at the name for one round of a sweep, with the checks every
// round makes: whatever the call did, root's files are as laid and root left
// nothing of its own beside the name.
class PlantedName {
public:
    PlantedName(std::string path, const Plant &plant) : path_(std::move(path)), plant_(plant)
    {
        LayRootCanary();
        ClearName(path_);
        plant.lay(path_);
        laid_ = lstat(path_.c_str(), &before_) == 0;
    }
    ~PlantedName()
    {
        EXPECT_TRUE(RootCanaryIntact());
        EXPECT_EQ(RootLeftovers(path_), std::vector<std::string>{});
    }
    PlantedName(const PlantedName &) = delete;
    PlantedName &operator=(const PlantedName &) = delete;

    bool Laid() const { return laid_; }
    // A file root may read: its own, not writable by others.
    bool Readable() const { return plant_.readable; }
    // A marker root counts: its own regular file.
    bool Marker() const { return plant_.marker; }

    // A read moves nothing: what was laid stands as it was.
    void ExpectLeftInPlace() const
    {
        struct stat now = {};
        EXPECT_EQ(lstat(path_.c_str(), &now) == 0, laid_) << path_;
        if (laid_) {
            EXPECT_EQ(now.st_ino, before_.st_ino) << path_;
            EXPECT_EQ(now.st_mode, before_.st_mode) << path_;
            EXPECT_EQ(now.st_uid, before_.st_uid) << path_;
        }
    }
    // Root's own file with one name stands at the name, none of it planted.
    void ExpectRootsOwn() const { EXPECT_TRUE(RootsOwnFileAt(path_)) << path_; }
    // Root's own folder of the mode stands at the name, holding nothing that
    // was laid in what stood there.
    void ExpectRootsOwnFolder(mode_t mode) const { ExpectFreshFolder(path_, mode); }

private:
    std::string path_;
    const Plant &plant_;
    struct stat before_ = {};
    bool laid_ = false;
};

// What a file at the name says counts only as root's own: with `content` in
// a file of root's, `counts` is true; in the same file of another user's,
// anyone may write or not, false, and the file is left as it was (or, where
// the call writes the name, root's own file takes its place).
inline void ExpectCountsOnlyAsRoots(const std::string &path, const std::string &content,
                                    const std::function<bool()> &counts, bool written = false)
{
    for (mode_t mode : {0644, 0666}) {
        SCOPED_TRACE(path + ", another user's file of mode " + std::to_string(mode));
        ClearName(path);
        LayUsersFile(path, content, mode);
        EXPECT_FALSE(counts());
        if (written) {
            EXPECT_TRUE(RootsOwnFileAt(path));
        } else {
            EXPECT_EQ(ReadFile(path), content);
        }
    }
    SCOPED_TRACE(path + ", root's own file");
    ClearName(path);
    WriteFile(path, content);
    EXPECT_TRUE(counts());
    ClearName(path);
}

}  // namespace kest::test

#endif
