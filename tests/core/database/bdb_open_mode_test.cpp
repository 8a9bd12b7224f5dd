#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_bdb.h"
#include "qlib_bdb_mode.h"
#include "qlib_err.h"
#include "support/harness/scratch_dir.h"

namespace {

mode_t ModeOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(BdbOpenMode, CreatesAndKeepsTheGivenMode)
{
    kest::test::ScratchDir scratch("kest-bdb-mode");
    const std::string path = scratch / ".db.secret";
    mode_t mask = umask(0);  // nothing may come from the umask here
    QLIBBDB *db = QLIBIBdbOpenMode(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0, 0600);
    umask(mask);
    ASSERT_NE(db, nullptr) << std::hex << QLIBCErrGet();
    ASSERT_EQ(QLIBCBdbDeprecatedSet(db, 0), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);
    EXPECT_EQ(ModeOf(path), 0600u);

    // A second exclusive creation refuses the existing file.
    EXPECT_EQ(QLIBIBdbOpenMode(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0, 0600), nullptr);

    if (geteuid() == 0) {
        // Root sets the mode on an existing file too; the plain open its 0644.
        db = QLIBIBdbOpenMode(path.c_str(), O_RDWR, 0, 0666);
        ASSERT_NE(db, nullptr);
        QLIBCBdbClose(db);
        EXPECT_EQ(ModeOf(path), 0666u);
        db = QLIBCBdbOpen(path.c_str(), O_RDWR, 0);
        ASSERT_NE(db, nullptr);
        QLIBCBdbClose(db);
        EXPECT_EQ(ModeOf(path), 0644u);
    }
}
