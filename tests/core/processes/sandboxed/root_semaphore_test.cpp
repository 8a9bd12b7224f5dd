// Root's semaphore sets in the sandbox's own IPC namespace, against whatever
// the planting user laid at the key or does to root's set.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "core_clock.h"
#include "root_semaphore.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/planted_semaphores.h"
#include "support/appliance/semaphore_peer.h"
#include "support/harness/leaping_clock.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/test_pauses.h"

using kest::core::GiveRootSemaphore;
using kest::core::RootSemaphore;
using kest::core::SemTake;
using kest::core::TakeRootSemaphore;
using kest::core::WaitBound;
using kest::test::RootsOwnSemaphoreAt;

namespace {

constexpr key_t kKey = 0x4b455354;

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

std::string KeyText(key_t key)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(key));
    return text;
}

time_t gOffset = 0;

time_t MovedClock(time_t *now)
{
    time_t moved = time(nullptr) + gOffset;
    if (now != nullptr) {
        *now = moved;
    }
    return moved;
}

// Core's clock moved on by `offset` seconds while it lives.
class ClockMovedOn {
public:
    explicit ClockMovedOn(time_t offset)
    {
        gOffset = offset;
        kest::core::clockNow = MovedClock;
    }
    ~ClockMovedOn() { kest::core::clockNow = time; }
    ClockMovedOn(const ClockMovedOn &) = delete;
    ClockMovedOn &operator=(const ClockMovedOn &) = delete;
};

// Another process of root's that holds a unit of the set until it ends,
// killed or told to.
class RootHolder {
public:
    explicit RootHolder(int id)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(release_[1]);
            WaitBound bound(0);
            char taken = TakeRootSemaphore(id, bound) == SemTake::kTaken ? 'y' : 'n';
            (void)!write(ready[1], &taken, 1);
            (void)!read(release_[0], &taken, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char taken = 'n';
        EXPECT_EQ(read(ready[0], &taken, 1), 1);
        EXPECT_EQ(taken, 'y');
        close(ready[0]);
    }
    ~RootHolder() { End(SIGKILL); }
    RootHolder(const RootHolder &) = delete;
    RootHolder &operator=(const RootHolder &) = delete;

    void End(int signal)
    {
        if (pid_ > 0) {
            kill(pid_, signal);
            waitpid(pid_, nullptr, 0);
            close(release_[1]);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

TEST(RootSemaphore, ASetAnyoneElseLaidAtTheKeyIsRemovedAndMadeAnew)
{
    for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
        if (plant.rootMade) {
            continue;  // root's set, kept: below
        }
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSemaphore planted(kKey, plant);
        int id = -1;
        {
            kest::test::HangGuard guard(plant.what);
            id = RootSemaphore(kKey);
        }
        ASSERT_GE(id, 0);
        int value = -1;
        EXPECT_EQ(RootsOwnSemaphoreAt(kKey, &value), id);
        EXPECT_EQ(value, 1) << "made free";
        EXPECT_TRUE(planted.Gone());
        if (plant.laid) {
            EXPECT_TRUE(kest::test::SyslogLike(
                LOG_ERR, "root_semaphore.cpp:%d semaphore set " + KeyText(kKey) + " of user " +
                             std::to_string(plant.owner) + " (made by user " +
                             std::to_string(kest::test::kPlantingUser) + ", mode 0" +
                             (plant.mode == 0666 ? "666" : "600") +
                             ") is not root's own: removed and made anew"));
        }
        // Root's own set is kept as it is, and is a lock root alone takes.
        EXPECT_EQ(RootSemaphore(kKey), id);
        WaitBound bound(0);
        ASSERT_EQ(TakeRootSemaphore(id, bound), SemTake::kTaken);
        kest::test::ExpectHeldByRootAlone(kKey);
        EXPECT_TRUE(GiveRootSemaphore(id));
        kest::test::ExpectFreeForRoot(kKey);
    }
}

// The running system's programs make their set open to all, and may hold
// it: whatever a user did to it before root came, it is root's, kept with
// its id, value, holder and waiters, and shut to everyone else.
TEST(RootSemaphore, RootsSetOpenToAllIsKeptAndNarrowed)
{
    for (const kest::test::SemaphorePlant &plant : kest::test::SemaphorePlants()) {
        if (!plant.rootMade) {
            continue;
        }
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSemaphore planted(kKey, plant);
        int id = -1;
        {
            kest::test::HangGuard guard(plant.what);
            id = RootSemaphore(kKey);
        }
        EXPECT_EQ(id, planted.Id()) << "kept";
        int value = -1;
        EXPECT_EQ(RootsOwnSemaphoreAt(kKey, &value), id) << "narrowed to 0600";
        EXPECT_EQ(value, plant.holdsAUnit ? 0 : 1) << "a worth above one brought down";
        EXPECT_TRUE(kest::test::SyslogLike(LOG_WARNING, "root_semaphore.cpp:%d semaphore set " +
                                                            KeyText(kKey) +
                                                            " of root (mode 0666) narrowed to "
                                                            "0600"));
        EXPECT_EQ(kest::test::WhatTheUserCanDo(id), "");
        WaitBound none(0);
        if (plant.holdsAUnit) {
            // The user's unit stays its own until its process ends.
            EXPECT_EQ(TakeRootSemaphore(id, none), SemTake::kTimedOut);
            planted.EndHolder();
        }
        ASSERT_EQ(TakeRootSemaphore(id, none), SemTake::kTaken);
        kest::test::ExpectHeldByRootAlone(kKey);
        EXPECT_TRUE(GiveRootSemaphore(id));
        kest::test::ExpectFreeForRoot(kKey);
    }
}

// Another program of the running system, which knows only the set's
// protocol, starting before the library or after it: one holder at a time,
// a take that times out while the other holds, the unit at once after the
// other's hold ends, however it ends.
TEST(RootSemaphore, APeerOfTheRunningSystemAndTheLibraryNeverHoldTogether)
{
    for (bool peerFirst : {true, false}) {
        SCOPED_TRACE(peerFirst ? "the peer made the set" : "the library made the set");
        kest::test::ClearSemaphore(kKey);
        kest::test::HangGuard guard("a peer and the library", 30);
        kest::test::TestPauses pauses;
        int id = -1;
        {
            // A peer that made the set and holds it before the library comes,
            // or one that comes after.
            std::unique_ptr<kest::test::SemaphorePeer> peer;
            if (peerFirst) {
                peer = std::make_unique<kest::test::SemaphorePeer>(kKey);
                ASSERT_TRUE(peer->WaitHeld());
            }
            const int made = semget(kKey, 0, 0);
            id = RootSemaphore(kKey);
            ASSERT_GE(id, 0);
            if (peerFirst) {
                EXPECT_EQ(id, made) << "the held set kept";
            } else {
                peer = std::make_unique<kest::test::SemaphorePeer>(kKey);
                ASSERT_TRUE(peer->WaitHeld());
            }
            WaitBound minute(60);
            EXPECT_EQ(TakeRootSemaphore(id, minute), SemTake::kTimedOut) << "the peer holds it";
            EXPECT_GE(pauses.Microseconds(), 60u * 1000000);
            EXPECT_TRUE(peer->Release());
        }
        WaitBound none(0);
        ASSERT_EQ(TakeRootSemaphore(id, none), SemTake::kTaken) << "at once after the hold";
        EXPECT_FALSE(kest::test::PeerTakes(kKey, 0)) << "the library holds it";
        // A peer that waits gets it when the library gives it back, and
        // dies holding it.
        kest::test::SemaphorePeer waiting(kKey);
        EXPECT_FALSE(waiting.Holds());
        EXPECT_TRUE(GiveRootSemaphore(id));
        ASSERT_TRUE(waiting.WaitHeld());
        EXPECT_EQ(TakeRootSemaphore(id, none), SemTake::kTimedOut);
        EXPECT_EQ(semctl(id, 0, GETVAL), 0);
        waiting.Kill();
        ASSERT_EQ(TakeRootSemaphore(id, none), SemTake::kTaken) << "given back by its undo";
        EXPECT_TRUE(GiveRootSemaphore(id));
        EXPECT_EQ(semctl(id, 0, GETVAL), 1);
        EXPECT_EQ(RootsOwnSemaphoreAt(kKey), id);
    }
}

// Its maker frees a set right after it made it; killed in between, it
// leaves a set that is root's own but never free.
TEST(RootSemaphore, ASetItsMakerNeverFreedIsWaitedForThenMadeAnew)
{
    kest::test::ClearSemaphore(kKey);
    int unfreed = semget(kKey, 1, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(unfreed, 0);
    EXPECT_EQ(RootSemaphore(kKey), unfreed) << "its maker may be about to free it";
    WaitBound none(0);
    EXPECT_EQ(TakeRootSemaphore(unfreed, none), SemTake::kTimedOut);

    ClockMovedOn later(10);
    int id = RootSemaphore(kKey);
    ASSERT_GE(id, 0);
    EXPECT_NE(id, unfreed);
    int value = -1;
    EXPECT_EQ(RootsOwnSemaphoreAt(kKey, &value), id);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "root_semaphore.cpp:%d semaphore set " +
                                                    KeyText(kKey) +
                                                    " of user 0 (made by user 0, mode 0600) was "
                                                    "never freed: removed and made anew"));
}

TEST(RootSemaphore, TheSetNeverHoldsMoreThanOneUnit)
{
    kest::test::ClearSemaphore(kKey);
    int id = RootSemaphore(kKey);
    ASSERT_GE(id, 0);
    errno = 0;
    EXPECT_FALSE(GiveRootSemaphore(id)) << "a give of a free set";
    EXPECT_EQ(errno, EAGAIN);
    WaitBound bound(0);
    ASSERT_EQ(TakeRootSemaphore(id, bound), SemTake::kTaken);
    EXPECT_TRUE(GiveRootSemaphore(id));
    EXPECT_FALSE(GiveRootSemaphore(id)) << "a second give";
    EXPECT_EQ(semctl(id, 0, GETVAL), 1);
    ASSERT_EQ(TakeRootSemaphore(id, bound), SemTake::kTaken);
    EXPECT_FALSE(kest::test::AnotherRootTakes(kKey));
    EXPECT_EQ(TakeRootSemaphore(id, bound), SemTake::kTimedOut) << "not even its holder again";
    EXPECT_TRUE(GiveRootSemaphore(id));
}

TEST(RootSemaphore, WhatIsNotRootsOwnIsNeitherMadeTakenNorGiven)
{
    errno = 0;
    EXPECT_EQ(RootSemaphore(IPC_PRIVATE), -1) << "a set of each process's own";
    EXPECT_EQ(errno, EINVAL);

    const kest::test::SemaphorePlant &usersFree = kest::test::SemaphorePlants()[1];
    ASSERT_EQ(usersFree.value, 1);
    kest::test::PlantedSemaphore planted(kKey, usersFree);
    WaitBound bound(0);
    errno = 0;
    EXPECT_EQ(TakeRootSemaphore(planted.Id(), bound), SemTake::kFailed);
    EXPECT_EQ(errno, EPERM);
    errno = 0;
    EXPECT_FALSE(GiveRootSemaphore(planted.Id()));
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(semctl(planted.Id(), 0, GETVAL), 1) << "left as the user laid it";
    EXPECT_FALSE(kest::core::RootsOwnSemaphore(planted.Id()));
}

TEST(RootSemaphore, ATakeWaitsWithinItsBoundAndGetsWhatADeadHolderLeft)
{
    kest::test::ClearSemaphore(kKey);
    int id = RootSemaphore(kKey);
    ASSERT_GE(id, 0);
    RootHolder holder(id);
    {
        kest::test::HangGuard guard("a take of a held set");
        WaitBound none(0);
        EXPECT_EQ(TakeRootSemaphore(id, none), SemTake::kTimedOut);
        // A holder that never lets go: the bound ends the wait, here by
        // the clock.
        kest::test::LeapingClock leaps;
        WaitBound hour(3600);
        EXPECT_EQ(TakeRootSemaphore(id, hour), SemTake::kTimedOut);
        EXPECT_EQ(errno, EAGAIN);
    }
    holder.End(SIGKILL);
    kest::test::HangGuard guard("a take of a set its holder died with");
    WaitBound bound(10);
    EXPECT_EQ(TakeRootSemaphore(id, bound), SemTake::kTaken);
    EXPECT_TRUE(GiveRootSemaphore(id));
}

// A user's process keeps laying sets at the key, open to all and worth five,
// while root gets its set, takes it and gives it back: every set root takes
// is root's own, held by root alone; or root gives up with a log line.
TEST(RootSemaphoreRace, AUserLayingSetsAtTheKeyNeverHasOneTaken)
{
    kest::test::ClearSemaphore(kKey);
    pid_t user = fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (setgid(kest::test::kPlantingUser) != 0 || setuid(kest::test::kPlantingUser) != 0) {
            _exit(1);
        }
        for (;;) {
            int laid = semget(kKey, 1, IPC_CREAT | 0666);
            SemArg five;
            five.val = 5;
            if (laid >= 0) {
                semctl(laid, 0, SETVAL, five);
            }
        }
    }
    kest::test::HangGuard guard("root's takes under a user laying sets", 60);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int taken = 0;
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < end; ++round) {
        int id = RootSemaphore(kKey);
        if (id < 0) {
            continue;
        }
        WaitBound bound(0);
        SemTake take = TakeRootSemaphore(id, bound);
        ASSERT_NE(take, SemTake::kFailed) << "round " << round;
        if (take == SemTake::kTaken) {
            ++taken;
            EXPECT_TRUE(kest::core::RootsOwnSemaphore(id));
            EXPECT_EQ(semctl(id, 0, GETVAL), 0) << "round " << round;
            EXPECT_FALSE(kest::test::AnotherRootTakes(kKey)) << "round " << round;
            EXPECT_TRUE(GiveRootSemaphore(id));
        }
        // Root's set goes, as if the machine restarted: the user races for
        // the key again.
        semctl(id, 0, IPC_RMID);
    }
    kill(user, SIGKILL);
    waitpid(user, nullptr, 0);
    EXPECT_GT(taken, 0) << "root got its own set at least once";
}

}  // namespace
