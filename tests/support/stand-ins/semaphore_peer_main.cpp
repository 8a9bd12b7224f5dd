// Another program of the running system that shares a lock semaphore with
// the library, built without it: it makes the set and takes and gives its
// unit as those programs do (a set of one made with IPC_CREAT | IPC_EXCL and
// mode 0666, then set to 1; else the one there opened with mode 0666; a take
// of -1 and a give of +1, both with undo).
//
//   kest-semaphore-peer KEY make        makes or opens the set, and ends
//   kest-semaphore-peer KEY hold        takes the unit (waiting as long as it
//                                       takes), says "held", keeps it until
//                                       a line comes or its input ends, gives
//                                       it back, says "given"
//   kest-semaphore-peer KEY try SECONDS a take within SECONDS: "taken" (then
//                                       given back at once) or "timed out"
//
// Its lines go to standard output; the exit status is 0, or 1 for a take
// that timed out, 2 for a call that failed (its errno on standard error).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

namespace {

union PeerSemArg {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
};

int Failed(const char *call)
{
    fprintf(stderr, "kest-semaphore-peer: %s: %s\n", call, strerror(errno));
    return 2;
}

void Say(const char *line)
{
    printf("%s\n", line);
    fflush(stdout);
}

// The set as the running system's programs get it.
int GetSet(key_t key)
{
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (id >= 0) {
        PeerSemArg one;
        one.val = 1;
        return semctl(id, 0, SETVAL, one) == 0 ? id : -1;
    }
    return errno == EEXIST ? semget(key, 1, 0666) : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: kest-semaphore-peer KEY make|hold|try SECONDS\n");
        return 2;
    }
    const key_t key = static_cast<key_t>(strtoul(argv[1], nullptr, 0));
    const std::string what = argv[2];
    int id = GetSet(key);
    if (id < 0) {
        return Failed("semget");
    }
    if (what == "make") {
        return 0;
    }
    struct sembuf take = {0, -1, SEM_UNDO};
    struct sembuf give = {0, 1, SEM_UNDO};
    if (what == "try" && argc == 4) {
        struct timespec wait = {static_cast<time_t>(atoi(argv[3])), 0};
        if (semtimedop(id, &take, 1, &wait) != 0) {
            if (errno != EAGAIN) {
                return Failed("semtimedop");
            }
            Say("timed out");
            return 1;
        }
        Say("taken");
        return semop(id, &give, 1) == 0 ? 0 : Failed("semop");
    }
    if (what != "hold") {
        fprintf(stderr, "kest-semaphore-peer: no such step: %s\n", what.c_str());
        return 2;
    }
    while (semop(id, &take, 1) != 0) {
        if (errno != EINTR) {
            return Failed("semop");
        }
    }
    Say("held");
    // Anything on its input, or its end, lets the unit go.
    char ignored[64];
    while (read(0, ignored, sizeof ignored) < 0 && errno == EINTR) {
    }
    if (semop(id, &give, 1) != 0) {
        return Failed("semop");
    }
    Say("given");
    return 0;
}
