#include "root_semaphore.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <syslog.h>
#include <unistd.h>

#include "core_clock.h"
#include "errno_keeper.h"
#include "qlib_log.h"

namespace kest::core {

namespace {

// Someone keeps laying a set at the key faster than root can make its own.
constexpr int kMakeRounds = 5;
// Its maker frees a set right after making it; one still unused this long
// after it was made never will be.
constexpr time_t kMakerGraceSeconds = 10;

union SemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

bool StatSet(int id, struct semid_ds *ds)
{
    SemArg arg;
    arg.buf = ds;
    return semctl(id, 0, IPC_STAT, arg) == 0;
}

bool OurUser(uid_t uid)
{
    return uid == 0 || uid == geteuid();
}

// Made and owned by root: whatever its mode, only root's processes made it
// so (the running system's programs make theirs open to all), and a holder
// of it may be one of them.
bool RootMade(const struct semid_ds &ds)
{
    return OurUser(ds.sem_perm.cuid) && OurUser(ds.sem_perm.uid) && ds.sem_nsems == 1;
}

bool OwnSet(const struct semid_ds &ds)
{
    return RootMade(ds) && (ds.sem_perm.mode & 077) == 0;
}

bool Gone(int error)
{
    return error == EIDRM || error == EINVAL || error == ENOENT;
}

// Root's set open to others, shut to them: IPC_SET keeps its id, its value,
// its holder and its waiters. A value above one, which only another's give
// could leave, comes down to one without touching anyone's undo.
bool Narrow(key_t key, int id, struct semid_ds *ds)
{
    if ((ds->sem_perm.mode & 077) != 0) {
        const unsigned mode = ds->sem_perm.mode & 0777;
        ds->sem_perm.mode = static_cast<unsigned short>(ds->sem_perm.mode & 0700);
        SemArg arg;
        arg.buf = ds;
        if (semctl(id, 0, IPC_SET, arg) != 0) {
            base::ErrnoKeeper keep;
            QLIB_LOG(LOG_ERR, "%s:%d semaphore set 0x%08x cannot be narrowed, errno=%m",
                     static_cast<unsigned>(key));
            return false;
        }
        QLIB_LOG(LOG_WARNING, "%s:%d semaphore set 0x%08x of root (mode %04o) narrowed to %04o",
                 static_cast<unsigned>(key), mode, static_cast<unsigned>(ds->sem_perm.mode & 0777));
    }
    for (int round = 0; round < kMakeRounds; ++round) {
        int value = semctl(id, 0, GETVAL);
        if (value <= 1) {
            return value >= 0;
        }
        struct sembuf down = {0, static_cast<short>(1 - value), IPC_NOWAIT};
        if (semop(id, &down, 1) == 0) {
            QLIB_LOG(LOG_WARNING, "%s:%d semaphore set 0x%08x was worth %d: brought down to 1",
                     static_cast<unsigned>(key), value);
            return true;
        }
        if (errno != EAGAIN) {
            return false;
        }
    }
    return true;
}

// A set of ours that its maker has not freed yet and never will: never
// used, still worth nothing, made a while ago. (A peer that freed it with
// SETVAL left it worth one.)
bool Abandoned(int id, const struct semid_ds &ds)
{
    return ds.sem_otime == 0 && Now() - ds.sem_ctime >= kMakerGraceSeconds &&
           semctl(id, 0, GETVAL) == 0;
}

// Removes the set at the key that must not be used. False (logged) when it
// cannot be: nobody but its owner and root may.
bool RemoveSet(key_t key, int id, const struct semid_ds &ds, const char *why)
{
    QLIB_LOG(LOG_ERR,
             "%s:%d semaphore set 0x%08x of user %u (made by user %u, mode %04o) %s: "
             "removed and made anew",
             static_cast<unsigned>(key), static_cast<unsigned>(ds.sem_perm.uid),
             static_cast<unsigned>(ds.sem_perm.cuid),
             static_cast<unsigned>(ds.sem_perm.mode & 0777), why);
    if (semctl(id, 0, IPC_RMID) == 0 || Gone(errno)) {
        return true;
    }
    base::ErrnoKeeper keep;
    QLIB_LOG(LOG_ERR, "%s:%d semaphore set 0x%08x cannot be removed, errno=%m",
             static_cast<unsigned>(key));
    return false;
}

}  // namespace

int RootSemaphore(key_t key)
{
    if (key == IPC_PRIVATE) {
        // A key made of a file that gives 0 would hand each process a set
        // of its own: a lock that keeps nobody out.
        QLIB_LOG(LOG_ERR, "%s:%d no semaphore set at the private key");
        errno = EINVAL;
        return -1;
    }
    for (int round = 0; round < kMakeRounds; ++round) {
        int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0) {
            struct sembuf free = {0, 1, 0};
            if (semop(id, &free, 1) == 0) {
                return id;
            }
            if (Gone(errno)) {
                continue;  // taken for abandoned and removed before it was freed
            }
            base::ErrnoKeeper keep;
            QLIB_LOG(LOG_ERR, "%s:%d semaphore set 0x%08x cannot be freed, errno=%m",
                     static_cast<unsigned>(key));
            return -1;
        }
        if (errno != EEXIST) {
            return -1;
        }
        id = semget(key, 1, 0);
        struct semid_ds ds = {};
        if (id < 0 || !StatSet(id, &ds)) {
            if (Gone(errno)) {
                continue;
            }
            return -1;
        }
        if (RootMade(ds) && !Abandoned(id, ds)) {
            // Root's own: free or held, or about to be freed by its maker,
            // which a take waits for.
            if (!Narrow(key, id, &ds)) {
                if (Gone(errno)) {
                    continue;
                }
                return -1;
            }
            return id;
        }
        if (!RemoveSet(key, id, ds, RootMade(ds) ? "was never freed" : "is not root's own")) {
            errno = EPERM;
            return -1;
        }
    }
    QLIB_LOG(LOG_ERR, "%s:%d semaphore set 0x%08x: someone else keeps laying one, given up",
             static_cast<unsigned>(key));
    errno = EAGAIN;
    return -1;
}

bool RootsOwnSemaphore(int id)
{
    struct semid_ds ds = {};
    if (!StatSet(id, &ds)) {
        return false;
    }
    if (!RootMade(ds)) {
        errno = EPERM;
        return false;
    }
    return OwnSet(ds) || Narrow(ds.sem_perm.__key, id, &ds);
}

bool SemaphoreHolder(int id, pid_t *pid, time_t *since)
{
    struct semid_ds ds = {};
    if (!StatSet(id, &ds) || semctl(id, 0, GETVAL) != 0) {
        return false;
    }
    int last = semctl(id, 0, GETPID);
    if (last < 0) {
        return false;
    }
    *pid = static_cast<pid_t>(last);
    *since = ds.sem_otime;
    return true;
}

SemTake TakeRootSemaphore(int id, WaitBound &bound)
{
    if (!RootsOwnSemaphore(id)) {
        return SemTake::kFailed;
    }
    struct sembuf take = {0, -1, SEM_UNDO};
    struct timespec wait = {0, 0};
    unsigned slice = 0;
    for (;;) {
        if (semtimedop(id, &take, 1, &wait) == 0) {
            return SemTake::kTaken;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return SemTake::kFailed;
        }
        if (!bound.Next(&slice)) {
            break;
        }
        if (!PauseIsReal()) {
            // A test's pause stands for the time: the slice is spent there
            // and the kernel is only asked.
            PauseMillis(slice);
            slice = 0;
        }
        wait.tv_sec = static_cast<time_t>(slice / 1000);
        wait.tv_nsec = static_cast<long>(slice % 1000) * 1000000;
    }
    errno = EAGAIN;
    return SemTake::kTimedOut;
}

bool GiveRootSemaphore(int id)
{
    if (!RootsOwnSemaphore(id)) {
        return false;
    }
    // Only onto a held set, in the same step: never a second unit.
    struct sembuf give[2] = {{0, 0, IPC_NOWAIT}, {0, 1, SEM_UNDO}};
    return semop(id, give, 2) == 0;
}

}  // namespace kest::core
