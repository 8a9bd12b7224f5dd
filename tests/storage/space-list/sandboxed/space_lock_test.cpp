// The storage locks on System V semaphores of the sandbox's IPC namespace,
// between processes.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_space.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/planted_semaphores.h"
#include "support/appliance/semaphore_peer.h"
#include "support/harness/leaping_clock.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

namespace {

constexpr const char *kVgLockFile = "/tmp/space/lock/action_lvm_vg.lock";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The semaphore sets of this IPC namespace: "<key> <id> <perms>" each.
std::vector<std::string> Semaphores()
{
    std::ifstream table("/proc/sysvipc/sem");
    std::vector<std::string> sets;
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string key, id, perms;
        fields >> key >> id >> perms;
        sets.push_back(key + " " + id + " " + perms);
    }
    return sets;
}

// A process that takes a lock and holds it until told to end, then ends
// without giving it back (or gives it back first with `unlock`).
class Holder {
public:
    Holder(int bit, bool unlock = false)
    {
        if (pipe(ready_) != 0 || pipe(end_) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(end_[1]);
            int handle = KESTSpaceLock(bit, SPACE_LOCK_WAIT_FOREVER);
            char taken = handle >= 0 ? 'y' : 'n';
            ssize_t wrote = write(ready_[1], &taken, 1);
            char ignored;
            ssize_t got = read(end_[0], &ignored, 1);
            (void)wrote;
            (void)got;
            if (unlock) {
                KESTSpaceUnlock(handle);
            }
            _exit(0);
        }
        char taken = 'n';
        EXPECT_EQ(read(ready_[0], &taken, 1), 1);
        EXPECT_EQ(taken, 'y');
    }
    ~Holder()
    {
        End();
        for (int fd : {ready_[0], ready_[1], end_[0]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    void End()
    {
        if (pid_ > 0) {
            close(end_[1]);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int ready_[2] = {-1, -1};
    int end_[2] = {-1, -1};
};

TEST(SpaceLock, ASecondProcessWaitsItsTimeOutOrUntilTheHolderDies)
{
    Holder holder(SPACE_LOCK_LVM_VG);
    {
        kest::test::TestPauses pauses;
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSpaceLock(SPACE_LOCK_LVM_VG, 2), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
        EXPECT_EQ(pauses.Microseconds(), 2000000u);
    }

    // Another lock is not held by it.
    int other = KESTSpaceLock(SPACE_LOCK_ISCSI_PROGRESS, 0);
    EXPECT_GE(other, 0);
    KESTSpaceUnlock(other);

    // The holder ends half a second into the wait without giving the lock
    // back: the kernel does, and the waiter takes it at its next look.
    kest::test::TestPauses pauses;
    pauses.At(500000, [&holder] { holder.End(); });
    int handle = KESTSpaceLock(SPACE_LOCK_LVM_VG, 10);
    EXPECT_GE(handle, 0);
    EXPECT_GE(pauses.Microseconds(), 500000u);
    EXPECT_LT(pauses.Microseconds(), 1000000u);
    KESTSpaceUnlock(handle);
}

TEST(SpaceLock, ATimeOutOfZeroDoesNotWait)
{
    const struct {
        const char *what;
        bool held;
        int expected;  // 1: a handle
    } cases[] = {{"free", false, 1}, {"held by another", true, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Holder> holder(c.held ? new Holder(SPACE_LOCK_BATCH) : nullptr);
        auto start = Clock::now();
        int handle = KESTSpaceLock(SPACE_LOCK_BATCH, 0);
        // Waiting for the holder would show; a loaded machine's delays stay below.
        EXPECT_LT(SecondsSince(start), 5.0);
        if (c.expected == 1) {
            EXPECT_GE(handle, 0);
            // Not re-entrant: the holder itself waits for it.
            QLIBCErrSetCode(QLIB_ERR_NONE);
            EXPECT_EQ(KESTSpaceLock(SPACE_LOCK_BATCH, 0), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
            KESTSpaceUnlock(handle);
        } else {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
        }
    }
}

TEST(SpaceLock, AValueThatNamesNoLockMakesNothing)
{
    std::vector<std::string> before = Semaphores();
    for (int bit : {3, 2048, 0, -1, 6}) {
        SCOPED_TRACE(bit);
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSpaceLock(bit, SPACE_LOCK_WAIT_FOREVER), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(Semaphores(), before);
}

TEST(SpaceLock, APeerKeyedByTheLockFileIsKeptOut)
{
    int handle = KESTSpaceLock(SPACE_LOCK_LVM_VG, SPACE_LOCK_WAIT_FOREVER);
    ASSERT_GE(handle, 0);
    // As another program of root's takes the same lock.
    int peer = semget(ftok(kVgLockFile, 0), 1, 0);
    ASSERT_EQ(peer, handle);
    struct sembuf take = {0, -1, static_cast<short>(IPC_NOWAIT | SEM_UNDO)};
    EXPECT_EQ(semop(peer, &take, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    KESTSpaceUnlock(handle);
    EXPECT_EQ(semop(peer, &take, 1), 0);
    struct sembuf give = {0, 1, SEM_UNDO};
    EXPECT_EQ(semop(peer, &give, 1), 0);
    // The set is root's alone: nobody else may take, give or set it.
    bool roots = false;
    for (const std::string &set : Semaphores()) {
        roots = roots || set.find(" " + std::to_string(handle) + " 600") != std::string::npos;
    }
    EXPECT_TRUE(roots);
    EXPECT_EQ(kest::test::WhatTheUserCanDo(handle), "");
}

// Another program of the running system made the lock's set as it does
// (open to all) and holds it: the set is kept, shut to others, and the lock
// is its holder's alone until it lets go.
TEST(SpaceLock, APeerThatMadeTheSetAndHoldsItKeepsTheLock)
{
    int first = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
    ASSERT_GE(first, 0);
    KESTSpaceUnlock(first);
    const key_t key = ftok(kVgLockFile, 0);
    kest::test::ClearSemaphore(key);
    kest::test::SemaphorePeer peer(key);
    ASSERT_TRUE(peer.WaitHeld());
    const int made = semget(key, 0, 0);
    {
        kest::test::TestPauses pauses;
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTSpaceLock(SPACE_LOCK_LVM_VG, 1), -1) << "never a second holder";
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
    }
    EXPECT_EQ(kest::test::RootsOwnSemaphoreAt(key), made) << "kept, narrowed to 0600";
    EXPECT_EQ(kest::test::WhatTheUserCanDo(made), "");
    ASSERT_TRUE(peer.Release());
    int handle = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
    EXPECT_EQ(handle, made) << "at once once the peer let go";
    EXPECT_FALSE(kest::test::PeerTakes(key, 0));
    KESTSpaceUnlock(handle);
    EXPECT_TRUE(kest::test::PeerTakes(key, 0));
}

// A holder that neither gives the lock back nor dies: waiting without limit
// ends at the longest wait, here by core's clock.
TEST(SpaceLock, WaitingWithoutLimitEndsAtTheLongestWait)
{
    Holder holder(SPACE_LOCK_LVM_VG);
    kest::test::HangGuard guard("a wait without limit");
    kest::test::LeapingClock leaps;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceLock(SPACE_LOCK_LVM_VG, SPACE_LOCK_WAIT_FOREVER), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "space_lock.cpp:%d /tmp/space/lock/action_lvm_vg.lock not given back within "
        "3600 s"));
}

TEST(SpaceLock, AGiveBackOfAFreeLockNeverFreesItForTwo)
{
    int handle = KESTSpaceLock(SPACE_LOCK_BATCH, 0);
    ASSERT_GE(handle, 0);
    KESTSpaceUnlock(handle);
    KESTSpaceUnlock(handle);
    EXPECT_EQ(semctl(handle, 0, GETVAL), 1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "space_unlock.cpp:%d semop fail semid " +
                                                    std::to_string(handle) +
                                                    " errno = Resource temporarily unavailable\n"));
    Holder holder(SPACE_LOCK_BATCH);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTSpaceLock(SPACE_LOCK_BATCH, 0), -1) << "a second exclusive take";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_TIMEOUT);
}

TEST(SpaceLock, TheLockFileIsMadeWithoutFollowingALinkAndNeverEmptied)
{
    struct stat st;
    ASSERT_NE(stat("/tmp/space/lock", &st), 0);
    int handle = KESTSpaceLock(SPACE_LOCK_ISCSI_LUN_CONF, 1);
    EXPECT_GE(handle, 0);
    EXPECT_TRUE(kest::test::Exists("/tmp/space/lock/action_iscsi_lun_conf.lock"));
    KESTSpaceUnlock(handle);

    kest::test::WriteFile("/tmp/space/lock/action_batch.lock", "kept");
    handle = KESTSpaceLock(SPACE_LOCK_BATCH, 1);
    EXPECT_GE(handle, 0);
    KESTSpaceUnlock(handle);
    EXPECT_EQ(kest::test::ReadFile("/tmp/space/lock/action_batch.lock"), "kept");

    ASSERT_EQ(symlink("/etc/planted", "/tmp/space/lock/action_service.lock"), 0);
    EXPECT_EQ(KESTSpaceLock(SPACE_LOCK_SERVICE, 1), -1);
    EXPECT_FALSE(kest::test::Exists("/etc/planted"));
}

TEST(SpaceLock, UnlockingNoHandleChangesNothing)
{
    int handle = KESTSpaceLock(SPACE_LOCK_LVM_VG, 0);
    ASSERT_GE(handle, 0);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    KESTSpaceUnlock(-1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(semctl(handle, 0, GETVAL), 0);
    KESTSpaceUnlock(handle);
    EXPECT_EQ(semctl(handle, 0, GETVAL), 1);
}

}  // namespace
