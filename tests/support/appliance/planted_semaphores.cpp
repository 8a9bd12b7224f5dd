/*
 * Lays semaphore sets at a System V key the way root or the planting user would, and probes who
 * can do what to them. Work done as the user runs in a forked child, because giving up root cannot
 * be undone; while laying, it reports through a pipe and its exit status. A PlantedSemaphore
 * covers one round, from clearing the key to removing the planted set. The Expect functions
 * combine the probes into checks on root's lock, relying on the kernel to return units taken with
 * SEM_UNDO when a process ends.
 */
#include "support/appliance/planted_semaphores.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/appliance/planted_names.h"
#include "support/harness/child_run.h"

namespace kest::test {

namespace {

// The type of semctl's fourth argument, which the caller has to define itself on Linux.
union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

constexpr uid_t kUser = kPlantingUser;

// The value is set before a unit is taken, so a row with value 1 and a held unit stands at 0 when
// root comes. In the rows made by root, owner and mode are not read: the constructor creates those
// sets with 0666.
const std::vector<SemaphorePlant> kSemaphorePlants = {
    {"nothing", false, false, kUser, 0, 0, 0, false},
    {"the user's set anyone may use, free", true, false, kUser, 0666, 1, 1, false},
    {"the user's set anyone may use, held", true, false, kUser, 0666, 1, 0, false},
    {"the user's set anyone may use, worth five", true, false, kUser, 0666, 1, 5, false},
    {"the user's own set, held", true, false, kUser, 0600, 1, 0, false},
    {"the user's own set, worth five", true, false, kUser, 0600, 1, 5, false},
    {"a unit the user holds of a set anyone may use", true, false, kUser, 0666, 1, 1, true},
    {"the user's set given to root", true, false, 0, 0600, 1, 1, false},
    {"the user's set of three", true, false, kUser, 0666, 3, 1, false},
    {"root's set anyone may use, set to five by the user", true, true, 0, 0666, 1, 5, false},
    {"a unit the user holds of root's set anyone may use", true, true, 0, 0666, 1, 1, true},
};

void CheckSem(bool ok, const std::string &what)
{
    if (!ok) {
        throw std::runtime_error(what + ": " + strerror(errno));
    }
}

// SETVAL also clears the undo records processes have for the semaphore, so it must not follow a
// take whose unit is to come back by undo.
bool SetEverySemaphore(int id, int count, int value)
{
    for (int n = 0; n < count; ++n) {
        SemArg arg;
        arg.val = value;
        if (semctl(id, n, SETVAL, arg) != 0) {
            return false;
        }
    }
    return true;
}

// Becomes the planting user, for good, in a forked child.
bool BecomePlantingUser()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return setgroups(0, nullptr) == 0 && setgid(kPlantingUser) == 0 && setuid(kPlantingUser) == 0;
}

// The child's exit status as the answer of its work.
int UserAnswer(pid_t child)
{
    int status = 0;
    CheckSem(child > 0 && waitpid(child, &status, 0) == child, "waiting for the user");
    // 255 stands for a child ended by a signal, apart from the statuses 0 to 6 that UserLays uses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// What the user's process does at the key: lays its set (or changes root's)
// and, for a held unit, stays holding it until the write end of `release`
// closes. Writes one byte to `ready` once done.
[[noreturn]] void UserLays(key_t key, const SemaphorePlant &plant, int ready, int release)
{
    // Each failing step has its own exit status, which the constructor puts into its error
    // message: 2, for example, means that the set could not be made or its value not set.
    if (!BecomePlantingUser()) {
        _exit(1);
    }
    int id = plant.rootMade
                 ? semget(key, plant.semaphores, 0)
                 : semget(key, plant.semaphores, IPC_CREAT | IPC_EXCL | (plant.mode & 0777));
    if (id < 0 || !SetEverySemaphore(id, plant.semaphores, plant.value)) {
        _exit(2);
    }
    if (plant.holdsAUnit) {
        // With SEM_UNDO the kernel gives the unit back when this process ends: 1 drops to 0 here
        // and returns to 1 after EndHolder.
        struct sembuf take = {0, -1, SEM_UNDO};
        if (semop(id, &take, 1) != 0) {
            _exit(3);
        }
    }
    if (!plant.rootMade && plant.owner != kPlantingUser) {
        // IPC_SET writes owner, group and mode together, so the present mode is read first to keep
        // it. The creator's id does not change, and by it RootsOwnSemaphoreAt still tells this set
        // from root's own.
        struct semid_ds ds = {};
        SemArg arg;
        arg.buf = &ds;
        if (semctl(id, 0, IPC_STAT, arg) != 0) {
            _exit(4);
        }
        ds.sem_perm.uid = plant.owner;
        ds.sem_perm.gid = plant.owner;
        if (semctl(id, 0, IPC_SET, arg) != 0) {
            _exit(5);
        }
    }
    if (write(ready, "y", 1) != 1) {
        _exit(6);
    }
    // Nothing is ever written to this pipe; the read returns once the parent closes its end. For a
    // plant without a held unit that happens right after the ready byte.
    char ignored;
    (void)!read(release, &ignored, 1);
    _exit(0);
}

}  // namespace

const std::vector<SemaphorePlant> &SemaphorePlants()
{
    return kSemaphorePlants;
}

key_t KeyOfSemaphore(int id)
{
    struct semid_ds ds = {};
    SemArg arg;
    arg.buf = &ds;
    return semctl(id, 0, IPC_STAT, arg) == 0 ? ds.sem_perm.__key : -1;
}

void ClearSemaphore(key_t key)
{
    // A count and flags of 0 only look up an existing set, whatever its size, and never create
    // one.
    int id = semget(key, 0, 0);
    if (id >= 0) {
        semctl(id, 0, IPC_RMID);
    }
}

PlantedSemaphore::PlantedSemaphore(key_t key, const SemaphorePlant &plant)
{
    // Done even for the plant that lays nothing, so a set from an earlier round cannot stand in
    // for it; the IPC_EXCL creations would also fail on one.
    ClearSemaphore(key);
    if (!plant.laid) {
        return;
    }
    if (plant.rootMade) {
        // As the appliance's programs made it before its sets were root's
        // alone: open to all, free.
        int id = semget(key, plant.semaphores, IPC_CREAT | IPC_EXCL | 0666);
        CheckSem(id >= 0 && SetEverySemaphore(id, plant.semaphores, 1), "root's set open to all");
    }
    int ready[2];
    int release[2];
    CheckSem(pipe(ready) == 0 && pipe(release) == 0, "pipes");
    pid_t child = fork();
    CheckSem(child >= 0, "fork");
    if (child == 0) {
        close(ready[0]);
        // If the child kept its own copy of this end, its read on the release pipe would never see
        // end of file.
        close(release[1]);
        UserLays(key, plant, ready[1], release[0]);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    bool laid = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    // Only a child that reported success and holds a unit is left running. Otherwise the pipe is
    // closed before the wait, or parent and child would wait for each other.
    if (laid && plant.holdsAUnit) {
        holder_ = child;
        release_ = release[1];
    } else {
        close(release[1]);
        int status = UserAnswer(child);
        CheckSem(laid && status == 0, "the user's plant (" + std::to_string(status) + ")");
    }
    id_ = semget(key, 0, 0);
    CheckSem(id_ >= 0, "the planted set");
}

PlantedSemaphore::~PlantedSemaphore()
{
    EndHolder();
    if (id_ >= 0) {
        // Removes by id, not by key, so a set that root made anew at the key stays.
        semctl(id_, 0, IPC_RMID);
    }
}

void PlantedSemaphore::EndHolder()
{
    if (holder_ > 0) {
        // Closing the pipe lets the holder exit, so it must precede the wait. Once UserAnswer
        // returns, the holder has ended and its unit is back; holder_ is then reset so that a
        // second call does nothing.
        close(release_);
        UserAnswer(holder_);
        holder_ = -1;
    }
}

bool PlantedSemaphore::Gone() const
{
    struct semid_ds ds = {};
    SemArg arg;
    arg.buf = &ds;
    // Only these two errors mean that the set no longer exists; a refusal such as EACCES does not
    // count. With no planted set the answer is true.
    return id_ < 0 || (semctl(id_, 0, IPC_STAT, arg) != 0 && (errno == EINVAL || errno == EIDRM));
}

int RootsOwnSemaphoreAt(key_t key, int *value)
{
    int id = semget(key, 0, 0);
    struct semid_ds ds = {};
    SemArg arg;
    arg.buf = &ds;
    // Owner and creator must both be root: a set that the user made and gave away has uid 0 but
    // still the user's cuid. *value is left as it was when the answer is -1.
    if (id < 0 || semctl(id, 0, IPC_STAT, arg) != 0 || ds.sem_perm.uid != 0 ||
        ds.sem_perm.cuid != 0 || (ds.sem_perm.mode & 0777) != 0600 || ds.sem_nsems != 1) {
        return -1;
    }
    if (value != nullptr) {
        *value = semctl(id, 0, GETVAL);
    }
    return id;
}

std::string WhatTheUserCanDo(int id)
{
    // The attempts really change the set where they succeed, and removal comes last because
    // nothing could work after it. On root's set with mode 0666 and value 1 the answer is " take
    // give set", as changing the mode or removing needs the owner or creator.
    return RunInChild([id] {
        if (!BecomePlantingUser()) {
            return std::string("no user");
        }
        std::string what;
        // IPC_NOWAIT makes a take from a set at 0 fail at once instead of hanging the test.
        struct sembuf take = {0, -1, static_cast<short>(IPC_NOWAIT | SEM_UNDO)};
        struct sembuf give = {0, 1, 0};
        SemArg five;
        five.val = 5;
        struct semid_ds ds = {};
        SemArg stat;
        stat.buf = &ds;
        if (semop(id, &take, 1) == 0) {
            what += " take";
        }
        if (semop(id, &give, 1) == 0) {
            what += " give";
        }
        if (semctl(id, 0, SETVAL, five) == 0) {
            what += " set";
        }
        if (semctl(id, 0, IPC_STAT, stat) == 0) {
            ds.sem_perm.mode = 0666;
            if (semctl(id, 0, IPC_SET, stat) == 0) {
                what += " chmod";
            }
        }
        if (semctl(id, 0, IPC_RMID) == 0) {
            what += " remove";
        }
        return what;
    });
}

bool AnotherRootTakes(key_t key)
{
    pid_t child = fork();
    CheckSem(child >= 0, "fork");
    if (child == 0) {
        int id = semget(key, 1, 0);
        struct sembuf take = {0, -1, static_cast<short>(IPC_NOWAIT | SEM_UNDO)};
        // The unit goes back as the child exits, and the parent waits for that, so the value is
        // unchanged when this function returns.
        _exit(id >= 0 && semop(id, &take, 1) == 0 ? 0 : 1);
    }
    return UserAnswer(child) == 0;
}

void ExpectHeldByRootAlone(key_t key)
{
    int value = -1;
    int id = RootsOwnSemaphoreAt(key, &value);
    ASSERT_GE(id, 0) << "root's own set at the key";
    EXPECT_EQ(value, 0) << "held";
    EXPECT_EQ(WhatTheUserCanDo(id), "");
    EXPECT_FALSE(AnotherRootTakes(key)) << "a second exclusive take";
    // Read again to show that neither the user's attempts nor the second take moved the value.
    EXPECT_EQ(semctl(id, 0, GETVAL), 0);
}

void ExpectFreeForRoot(key_t key)
{
    int value = -1;
    ASSERT_GE(RootsOwnSemaphoreAt(key, &value), 0) << "root's own set at the key";
    EXPECT_EQ(value, 1) << "free, one unit";
    // The other process takes the value from 1 to 0 and its exit brings it back to 1, which the
    // second reading checks.
    EXPECT_TRUE(AnotherRootTakes(key));
    RootsOwnSemaphoreAt(key, &value);
    EXPECT_EQ(value, 1) << "given back as it ended";
}

}  // namespace kest::test
