// Fixed names in /tmp: whatever another user laid there is judged through
// the descriptor that uses it, never used as root's, and root's own files
// and folders take the name without ever leaving it free.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "file_sync.h"
#include "file_trust.h"
#include "full_io.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_lock.h"
#include "shared_names.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/planted_sockets.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/umask_scope.h"
#include "unique_fd.h"
#include "wait_bound.h"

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

// A settings rewrite carries root's file at the name on, whatever its names,
// and never lets more people read it than could before: a second name laid
// there could be any file of root's. Anything else is no old content.
TEST_F(SharedName, ARewriteKeepsWhoMayReadWhatItCarries)
{
    for (const Plant &plant : Plants()) {
        SCOPED_TRACE(plant.what);
        Lay(plant);
        const std::string old = plant.readable ? ReadFile(kSharedName) : "";
        kest::test::HangGuard guard(plant.what);
        ASSERT_EQ(QLIBCFileSetKeyValue(kSharedName, "key", "value", nullptr), 1);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(kSharedName));
        EXPECT_EQ(ReadFile(kSharedName), old + "key=value\n");
        struct stat st = {};
        ASSERT_EQ(lstat(kSharedName, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, plant.readable ? before_.st_mode & 07777 : 0644u);
        ExpectNothingOfRootsTouched();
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

// Root connects only to its own socket with its own listener behind it,
// looks before it touches anything else, and waits on nothing laid there.
TEST_F(SharedName, OnlyRootsOwnListenerIsConnectedAndNothingElseIsWaitedOn)
{
    const std::string name = "/tmp/.kest-shared.sck";
    for (const kest::test::SocketPlant &plant : kest::test::SocketPlants()) {
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSocket planted(name, plant);
        UniqueFd fd;
        {
            kest::test::HangGuard guard(plant.what);
            kest::core::WaitBound bound(5);
            fd.Reset(kest::core::ConnectShared(name.c_str(), bound));
        }
        EXPECT_EQ(fd.Valid(), plant.rootListens);
        if (fd.Valid()) {
            EXPECT_EQ(send(fd.Get(), "hello", 5, MSG_NOSIGNAL), 5);
            fd.Reset();
        }
        kest::test::ExpectHeardOnlyWhatRootMayTell(planted, plant, 5);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "file_trust.cpp:%d [/tmp/.kest-shared.sck] is not root's own socket (owner "
        "1025, mode 0140755): not used"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "file_trust.cpp:%d [/tmp/.kest-shared.sck] is not root's own socket (owner "
        "1025, mode 0120777): not used"));
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "file_trust.cpp:%d [/tmp/.kest-shared.sck] is listened on by user 1025, not "
        "root: not used"));
}

// Every way root makes a name gives it the mode asked for, whatever the
// umask lets through or takes away, and a file so made reads back as root's
// own.
TEST_F(SharedName, WhatRootMakesHasTheModeAskedUnderAnyUmask)
{
    const struct {
        const char *what;
        mode_t mode;
        bool folder;
        bool (*make)(mode_t mode);
    } writers[] = {
        {"a replacement", 0644, false,
         [](mode_t mode) { return kest::core::ReplaceShared(kSharedName, "new\n", mode); }},
        {"a replacement kept to root", 0600, false,
         [](mode_t mode) { return kest::core::ReplaceShared(kSharedName, "new\n", mode); }},
        {"an in-place write", 0644, false,
         [](mode_t mode) {
             UniqueFd fd(kest::core::OpenSharedWrite(kSharedName, O_WRONLY | O_TRUNC, mode));
             return fd.Valid() && write(fd.Get(), "new\n", 4) == 4;
         }},
        {"a scratch file", 0644, false,
         [](mode_t mode) {
             std::string path;
             UniqueFd fd(kest::core::MakeSharedScratch(kSharedName, &path, mode));
             return fd.Valid() && write(fd.Get(), "new\n", 4) == 4 &&
                    rename(path.c_str(), kSharedName) == 0;
         }},
        {"a marker", 0644, false,
         [](mode_t mode) { return kest::core::SetSharedMarker(kSharedName, mode); }},
        {"a lock file", 0644, false,
         [](mode_t mode) {
             return UniqueFd(kest::core::OpenSharedLock(kSharedName, mode)).Valid();
         }},
        {"a folder", 0755, true,
         [](mode_t mode) {
             return UniqueFd(kest::core::OpenSharedFolder(kSharedName, mode)).Valid();
         }},
        {"a folder kept to root", 0700, true,
         [](mode_t mode) {
             return UniqueFd(kest::core::OpenSharedFolder(kSharedName, mode)).Valid();
         }},
    };
    for (mode_t mask : {0, 022, 077}) {
        for (const auto &writer : writers) {
            SCOPED_TRACE(std::string(writer.what) + ", umask " + std::to_string(mask));
            kest::test::ClearName(kSharedName);
            {
                kest::test::UmaskScope scope(mask);
                ASSERT_TRUE(writer.make(writer.mode)) << strerror(errno);
            }
            struct stat st = {};
            ASSERT_EQ(lstat(kSharedName, &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, writer.mode) << std::oct << (st.st_mode & 07777);
            if (writer.folder) {
                EXPECT_TRUE(S_ISDIR(st.st_mode));
            } else {
                EXPECT_TRUE(UniqueFd(kest::core::OpenSharedRead(kSharedName)).Valid());
            }
        }
    }
    kest::test::ClearName(kSharedName);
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

// Every row of the table is a path in /tmp of a library whose tests sweep its
// rows, and what root makes there is never a thing others may write.
TEST(SharedNamesTable, EveryRowIsInTmpOrASemaphoreOfASweptLibraryAndNeverOpenToOthers)
{
    // Each library's sweep holds its rows to its drivers; core's three rows
    // are swept by LockDirectory.AnythingButRootsOwnFolderIsReplacedByAFreshOne,
    // SystemSettings.APublishedFileRootDidNotLeaveIsReadAtItsSourceAndPublishedAgain
    // and PrivateWorkFolder.AnythingLaidAtItsNameIsReplacedByRootsOwnFolder.
    const std::set<std::string> swept = {"core",   "disks",    "storage",  "updater",
                                         "shares", "services", "scheduler"};
    std::set<std::string> coreRows;
    std::set<std::string> paths;
    std::set<key_t> keys;
    for (const kest::core::SharedName *row = kest::core::SharedNames(); row->path != nullptr;
         ++row) {
        SCOPED_TRACE(row->path);
        const std::string path = row->path;
        EXPECT_TRUE(paths.insert(path).second) << "listed once";
        EXPECT_EQ(swept.count(row->user), 1u) << row->user;
        EXPECT_EQ(row->owner, 0u) << "root's";
        EXPECT_EQ(row->mode & (S_IWGRP | S_IWOTH), 0u);
        if (row->kind == kest::core::SharedKind::kSemaphore) {
            EXPECT_EQ(path.rfind("semaphore ", 0), 0u);
            EXPECT_EQ(row->mode, 0600u) << "nobody else may even look";
            EXPECT_EQ(row->key == 0, row->path == std::string(SPACE_LOCK_SEM_NAME))
                << "a fixed key, but for the keys ftok makes";
            EXPECT_TRUE(row->key == 0 || keys.insert(row->key).second) << "one row a key";
        } else {
            EXPECT_EQ(path.rfind("/tmp/", 0), 0u);
            EXPECT_EQ(row->key, 0);
        }
        if (std::string(row->user) == "core") {
            coreRows.insert(path);
        }
    }
    EXPECT_EQ(coreRows, (std::set<std::string>{QLIB_LOCK_DIR, QLIB_INFO_TMP_PREFIX,
                                               KEST_PRIVATE_WORK_FOLDER}));
    EXPECT_EQ(keys, (std::set<key_t>{KEST_BOOT_SEM_KEY, KEST_EBOX_SEM_KEY_BASE}));
}

// A folder in /tmp that is not there when a reader looks can be another
// user's when the reader opens the name in it: a user's process keeps making
// one, with a file of its own inside, and taking it away again, while root
// reads the name by path. Root never reads the user's file.
TEST(SharedNameRace, AFolderMadeBetweenTheLookAndTheOpenIsNeverTrusted)
{
    const std::string folder = "/tmp/.kest-late-folder";
    const std::string file = folder + "/settings";
    kest::test::ClearName(folder);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t user = fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        close(ready[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (setgroups(0, nullptr) != 0 || setgid(kest::test::kPlantingUser) != 0 ||
            setuid(kest::test::kPlantingUser) != 0) {
            _exit(1);
        }
        for (unsigned long round = 0;; ++round) {
            if (mkdir(folder.c_str(), 0755) == 0) {
                int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd >= 0) {
                    (void)!write(fd, kest::test::kPlantedText, strlen(kest::test::kPlantedText));
                    close(fd);
                }
                if (round == 0) {
                    (void)!write(ready[1], "r", 1);
                }
                unlink(file.c_str());
                rmdir(folder.c_str());
            }
        }
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    int opened = 0;
    {
        kest::test::HangGuard guard("reads in a folder made late", 30);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int round = 0; round < 200000 && std::chrono::steady_clock::now() < end; ++round) {
            FILE *in = kest::core::FopenToRead(file.c_str());
            if (in != nullptr) {
                ++opened;
                fclose(in);
            }
        }
    }
    kill(user, SIGKILL);
    waitpid(user, nullptr, 0);
    kest::test::ClearName(folder);
    EXPECT_EQ(opened, 0) << "the user's file was read";
}

// A user's process keeps laying files, links, FIFOs and folders at the lock
// folder's name whenever root has none there: every lock taken is on root's
// own file in root's own folder, which another process finds held.
TEST(SharedNameRace, AUserSpinningOnTheLockFolderNeverHoldsALock)
{
    kest::test::LayRootCanary();
    kest::test::ClearName(QLIB_LOCK_DIR);
    kest::test::NameSpinner spinner(QLIB_LOCK_DIR);
    kest::test::HangGuard guard("locks under a spinning user", 60);
    ASSERT_TRUE(spinner.Started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int taken = 0;
    for (int round = 0; round < 100 && std::chrono::steady_clock::now() < end; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Root gives the folder up: the user races for the name.
        kest::test::ClearName(QLIB_LOCK_DIR);
        if (QLIBCFileLock(QLIB_LOCK_KESTINFO | QLIB_LOCK_EXCLUSIVE, 0) != 0) {
            // Logged: the name could not be had this time.
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_DIR_FAILED);
            continue;
        }
        ++taken;
        struct stat st = {};
        ASSERT_EQ(lstat(QLIB_LOCK_DIR, &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0755);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(QLIB_LOCK_DIR "/lock_kestinfo"));
        EXPECT_FALSE(kest::test::LockFree("lock_kestinfo", LOCK_SH));
        EXPECT_EQ(QLIBCFileUnlock(QLIB_LOCK_KESTINFO), 0);
    }
    EXPECT_GT(taken, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
}

}  // namespace
