// A fresh private folder of root's for a program that names its files by
// path: whatever a user lays at the work folder's name in /tmp is never made
// in, and the fresh folder goes with everything in it.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shared_names.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "tree_private.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace {

// An entry list that can't be read is reported as a failure, but the test goes on with whatever
// names were found.
std::vector<std::string> NamesIn(const kest::core::Folder &folder)
{
    std::vector<std::string> names;
    EXPECT_TRUE(folder.Entries(&names));
    return names;
}

}  // namespace

TEST(PrivateWorkFolder, AnythingLaidAtItsNameIsReplacedByRootsOwnFolder)
{
    kest::test::LayRootCanary();
    for (const kest::test::Plant &plant : kest::test::Plants()) {
        SCOPED_TRACE(plant.what);
        // The work folder itself outlives the object, so from the second round on the name is
        // taken and has to be cleared before the next plant.
        kest::test::ClearName(KEST_PRIVATE_WORK_FOLDER);
        plant.lay(KEST_PRIVATE_WORK_FOLDER);
        std::string made;
        {
            // Declared before work, so it is destroyed after it and still stands while work's
            // destructor clears the folder.
            kest::test::HangGuard guard(plant.what);
            kest::core::PrivateWorkFolder work;
            ASSERT_TRUE(work.Make());
            made = work.PathOf("db");
            // rfind with position 0 can match only at the start, so this asks whether the path
            // begins with the work folder.
            EXPECT_EQ(made.rfind(std::string(KEST_PRIVATE_WORK_FOLDER) + "/", 0), 0u) << made;
            kest::base::UniqueFd fd(work.Dir().OpenFile("db", O_WRONLY | O_CREAT | O_EXCL));
            ASSERT_TRUE(fd.Valid());
            struct stat st = {};
            struct stat held = {};
            ASSERT_EQ(fstat(fd.Get(), &held), 0);
            ASSERT_EQ(stat(made.c_str(), &st), 0) << "the program finds it by its path";
            // The path and the open descriptor lead to the same inode, so the program and the
            // caller work on one file.
            EXPECT_EQ(st.st_ino, held.st_ino);
            // lstat would show a link still standing at the name as a link, where stat would
            // describe its target.
            ASSERT_EQ(lstat(KEST_PRIVATE_WORK_FOLDER, &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(work.Dir().Stat().st_mode & 07777, 0700u);
            EXPECT_EQ(work.Dir().Stat().st_uid, 0u);
        }
        EXPECT_FALSE(kest::test::Exists(made)) << "the fresh folder went with the object";
        kest::core::Folder parent;
        // Only the fresh folder inside goes with the object. The work folder stays, and must be
        // empty.
        ASSERT_TRUE(parent.OpenRoot(KEST_PRIVATE_WORK_FOLDER));
        EXPECT_EQ(NamesIn(parent), std::vector<std::string>{}) << "nothing of the user's in it";
        EXPECT_TRUE(kest::test::RootCanaryIntact());
    }
}
