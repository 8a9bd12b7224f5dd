// Fixed names in /tmp: whatever another user laid there is judged through
// the descriptor that uses it, never used as root's, and root's own files
// and folders take the name without ever leaving it free.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "file_sync.h"
#include "file_trust.h"
#include "full_io.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"
#include "unique_fd.h"

using kest::base::UniqueFd;
using kest::test::Plant;
using kest::test::Plants;
using kest::test::ReadFile;

namespace {

constexpr const char *kSharedName = "/tmp/.kest-shared-name";

class SharedName : public ::testing::Test {
protected:
    void SetUp() override { kest::test::LayRootCanary(); }

    // The name as the plant leaves it, and what stood there then.
    void Lay(const Plant &plant)
    {
        kest::test::ClearName(kSharedName);
        plant.lay(kSharedName);
        before_ = {};
        laid_ = lstat(kSharedName, &before_) == 0;
    }

    // Root's files are as they were and root left nothing of its own beside
    // the name.
    void ExpectNothingOfRootsTouched()
    {
        EXPECT_TRUE(kest::test::RootCanaryIntact());
        EXPECT_EQ(kest::test::RootLeftovers(kSharedName), std::vector<std::string>{});
    }

    // What was laid still stands at the name, untouched.
    void ExpectLeftInPlace()
    {
        struct stat now = {};
        EXPECT_EQ(lstat(kSharedName, &now) == 0, laid_);
        if (laid_) {
            EXPECT_EQ(now.st_ino, before_.st_ino);
            EXPECT_EQ(now.st_mode, before_.st_mode);
        }
    }

    struct stat before_ = {};
    bool laid_ = false;
};

TEST_F(SharedName, AReadTakesOnlyRootsOwnFileAndMovesNothing)
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        kest::test::HangGuard guard(plant.what);
        errno = 0;
        UniqueFd fd(kest::core::OpenSharedRead(kSharedName));
        EXPECT_EQ(fd.Valid(), plant.readable);
        if (!fd.Valid()) {
            EXPECT_EQ(errno, laid_ ? EPERM : ENOENT);
        }
        std::string text;
        EXPECT_EQ(kest::core::ReadShared(kSharedName, &text), plant.readable);
        EXPECT_EQ(text.find(kest::test::kPlantedText), std::string::npos);
        EXPECT_EQ(kest::core::SharedMarker(kSharedName), plant.marker);
        ExpectLeftInPlace();
        ExpectNothingOfRootsTouched();
    }
}

TEST_F(SharedName, AReplacementTakesTheNameFromWhateverStandsThere)
{
    mode_t mask = umask(0);
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        kest::test::HangGuard guard(plant.what);
        ASSERT_TRUE(kest::core::ReplaceShared(kSharedName, "new\n"));
        EXPECT_TRUE(kest::test::RootsOwnFileAt(kSharedName));
        EXPECT_EQ(ReadFile(kSharedName), "new\n");
        struct stat st = {};
        ASSERT_EQ(lstat(kSharedName, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        ExpectNothingOfRootsTouched();
    }
    umask(mask);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/.kest-shared-name] is not root's own file (owner "
        "1025, mode 0777): put aside as [/tmp/.kest-shared-name.%s]"));
}

TEST_F(SharedName, AnInPlaceWriteKeepsOnlyRootsOwnFileWithOneName)
{
    for (int flags : {O_WRONLY | O_TRUNC, O_RDWR | O_APPEND}) {
        for (const Plant &plant : Plants()) {
            SCOPED_TRACE(std::string(plant.what) + ((flags & O_APPEND) ? ", appending" : ""));
            Lay(plant);
            std::string old = plant.rootsOwn ? ReadFile(kSharedName) : "";
            kest::test::HangGuard guard(plant.what);
            bool made = false;
            UniqueFd fd(kest::core::OpenSharedWrite(kSharedName, flags, 0644, false, &made));
            ASSERT_TRUE(fd.Valid()) << strerror(errno);
            EXPECT_EQ(made, !plant.rootsOwn);
            EXPECT_TRUE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC);
            EXPECT_EQ(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
            ASSERT_EQ(write(fd.Get(), "new\n", 4), 4);
            EXPECT_TRUE(kest::test::RootsOwnFileAt(kSharedName));
            EXPECT_EQ(ReadFile(kSharedName), ((flags & O_APPEND) ? old : "") + "new\n");
            ExpectNothingOfRootsTouched();
        }
    }
}

// A sync by name makes durable what stands there and nothing else: never the
// file a link leads to, never a wait on a FIFO.
TEST_F(SharedName, ASyncNeverFollowsALinkNorWaitsOnAFifo)
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        kest::test::HangGuard guard(plant.what);
        const bool link = laid_ && S_ISLNK(before_.st_mode);
        const bool fifo = laid_ && S_ISFIFO(before_.st_mode);
        EXPECT_EQ(kest::core::SyncFile(kSharedName), laid_ && !link && !fifo);
        // The file system that holds what stands there, or, with nothing
        // there, the folder above it; a link holds none.
        kest::core::FileSystemHold hold(kSharedName);
        EXPECT_EQ(hold.Valid(), !link);
        EXPECT_EQ(hold.Sync(), !link);
        ExpectLeftInPlace();
        ExpectNothingOfRootsTouched();
    }
}

TEST_F(SharedName, AFolderIsRootsOwnOrMadeAnew)
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        kest::test::HangGuard guard(plant.what);
        UniqueFd fd(kest::core::OpenSharedFolder(kSharedName, 0700));
        ASSERT_TRUE(fd.Valid()) << strerror(errno);
        struct stat held = {};
        struct stat named = {};
        ASSERT_EQ(fstat(fd.Get(), &held), 0);
        ASSERT_EQ(lstat(kSharedName, &named), 0);
        EXPECT_TRUE(S_ISDIR(held.st_mode));
        EXPECT_EQ(held.st_uid, 0u);
        EXPECT_EQ(held.st_mode & 07777, 0700u);
        EXPECT_EQ(held.st_ino, named.st_ino);
        // Nothing of the user's is inside.
        EXPECT_NE(faccessat(fd.Get(), "inside", F_OK, AT_SYMLINK_NOFOLLOW), 0);
        ExpectNothingOfRootsTouched();
    }
    // Root's own folder stays, with what it holds; only its mode is mended.
    kest::test::ClearName(kSharedName);
    ASSERT_EQ(mkdir(kSharedName, 0755), 0);
    kest::test::WriteFile(std::string(kSharedName) + "/kept", "kept\n");
    UniqueFd fd(kest::core::OpenSharedFolder(kSharedName, 0700));
    ASSERT_TRUE(fd.Valid());
    EXPECT_EQ(ReadFile(std::string(kSharedName) + "/kept"), "kept\n");
}

TEST_F(SharedName, AMarkerComesAndGoesWhateverStoodThere)
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        ASSERT_TRUE(kest::core::SetSharedMarker(kSharedName));
        EXPECT_TRUE(kest::core::SharedMarker(kSharedName));
        if (!plant.marker) {
            EXPECT_TRUE(kest::test::RootsOwnFileAt(kSharedName));
        }
        ASSERT_TRUE(kest::core::ClearSharedMarker(kSharedName));
        EXPECT_FALSE(kest::core::SharedMarker(kSharedName));
        ExpectNothingOfRootsTouched();
    }
}

TEST_F(SharedName, PutAsideLeavesTheThingUnderANameNobodyCouldTake)
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        // The names an earlier scheme would have used are taken already.
        for (int n = 0; n < 4; ++n) {
            kest::test::WriteFile(std::string(kSharedName) + ".untrusted." + std::to_string(n),
                                  "x");
        }
        ASSERT_TRUE(kest::core::PutAside(kSharedName));
        EXPECT_NE(access(kSharedName, F_OK), 0);
        EXPECT_TRUE(kest::test::RootCanaryIntact());
    }
}

// A user's process keeps laying files, links, FIFOs and folders at the name
// while root writes it: every write lands in root's own file, or fails.
TEST_F(SharedName, AUserSpinningOnTheNameNeverGetsRootsWrites)
{
    kest::test::ClearName(kSharedName);
    int done = 0;
    {
        kest::test::NameSpinner spinner(kSharedName);
        kest::test::HangGuard guard("writes under a spinning user", 30);
        ASSERT_TRUE(spinner.Started());
        for (int round = 0; round < 300; ++round) {
            // Root gives the name up now and then: the user races for it.
            if (round % 6 == 5) {
                unlink(kSharedName);
            }
            switch (round % 3) {
            case 0:
                done += kest::core::ReplaceShared(kSharedName, "root's\n") ? 1 : 0;
                break;
            case 1: {
                UniqueFd fd(kest::core::OpenSharedWrite(kSharedName, O_WRONLY | O_TRUNC));
                struct stat st = {};
                if (!fd.Valid()) {
                    break;
                }
                ASSERT_EQ(fstat(fd.Get(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1);
                ++done;
                break;
            }
            default: {
                UniqueFd fd(kest::core::OpenSharedRead(kSharedName));
                std::string text;
                if (fd.Valid() && kest::base::ReadAll(fd.Get(), &text)) {
                    EXPECT_EQ(text.find(kest::test::kPlantedText), std::string::npos);
                }
                break;
            }
            }
        }
        EXPECT_TRUE(kest::core::ReplaceShared(kSharedName, "root's last\n"));
    }
    EXPECT_GT(done, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
    // Root's last file is still there, whatever the user tried.
    EXPECT_TRUE(kest::test::RootsOwnFileAt(kSharedName));
    EXPECT_EQ(ReadFile(kSharedName), "root's last\n");
}

TEST_F(SharedName, AFolderTakesTheNameFromASpinningUser)
{
    kest::test::ClearName(kSharedName);
    kest::test::NameSpinner spinner(kSharedName);
    kest::test::HangGuard guard("folders under a spinning user", 30);
    ASSERT_TRUE(spinner.Started());
    for (int round = 0; round < 50; ++round) {
        UniqueFd fd(kest::core::OpenSharedFolder(kSharedName, 0700));
        if (fd.Valid()) {
            struct stat st = {};
            ASSERT_EQ(fstat(fd.Get(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0700);
        }
        // Root's folder is never left for the user: once it stands, it stays.
        struct stat named = {};
        if (fd.Valid()) {
            ASSERT_EQ(lstat(kSharedName, &named), 0);
            EXPECT_EQ(named.st_uid, 0u);
        }
        rmdir(kSharedName);
    }
    EXPECT_TRUE(kest::test::RootCanaryIntact());
}

}  // namespace
