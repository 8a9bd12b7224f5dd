/*
 * Puts an obstacle at a Unix socket's name and reports how much a caller told it. PlantedSocket
 * clears the name, runs the plant's lay function and keeps the pid and the two pipe ends that
 * function may fill in; Heard closes one pipe to end the listener and reads its tally from the
 * other. Listeners live in forked children, so one can take the planting user's ids while the test
 * process keeps its own. A plant without a listener leaves the pid at -1, and Heard then returns
 * an empty string. ExpectHeardOnlyWhatRootMayTell holds the tally against the plant's two flags.
 */
#include "support/appliance/planted_sockets.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"

namespace kest::test {

namespace {

// Root's listener that a link at the name leads to: beside nothing the
// sweeps clear.
constexpr const char *kRootsListenerElsewhere = "/tmp/.kest-roots-listener.sck";

// The message ends with the text of whatever errno holds on entry, so no call that may change
// errno belongs between the failing one and this check.
void CheckSocket(bool ok, const std::string &what)
{
    if (!ok) {
        throw std::runtime_error(what + ": " + strerror(errno));
    }
}

sockaddr_un AddressOf(const std::string &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less, because the terminating zero must fit too: with the 108 bytes Linux has here,
    // a path of 107 characters is the longest accepted.
    CheckSocket(path.size() < sizeof address.sun_path, "socket path " + path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Bind makes the socket file and fails when the name exists, so the name has to be free. The file
// outlives the descriptor, which the plants that nobody listens on rely on.
int BoundAt(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = AddressOf(path);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

// Connections that wait in the listener's backlog until it is full: their
// number.
int FillBacklog(const std::string &path, std::vector<int> *fillers)
{
    sockaddr_un address = AddressOf(path);
    for (;;) {
        // Non-blocking, so that a connect to a full backlog fails at once instead of waiting; that
        // failure is what ends the loop.
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return static_cast<int>(fillers->size());
        }
        fillers->push_back(fd);
    }
}

// What reached the listener: every connection waiting to be taken, less the
// fillers', and the bytes sent on them.
std::string TakeWhatCame(int listener, int fillers)
{
    int connections = 0;
    size_t bytes = 0;
    // The listener is non-blocking, so the loop ends when no connection is left. Each accepted
    // socket needs the flag of its own, or recv would hang on a peer that stays connected and
    // sends nothing.
    for (int peer; (peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
        ++connections;
        char buffer[512];
        for (ssize_t got; (got = recv(peer, buffer, sizeof buffer, 0)) > 0;) {
            bytes += static_cast<size_t>(got);
        }
        close(peer);
    }
    // With one filler and one caller that sent 12 bytes, two connections are taken and the result
    // is "1 12".
    return std::to_string(connections - fillers) + " " + std::to_string(bytes);
}

// A listener at the name in a process of its own (the planting user's or
// root's) until `release` closes; it then reports what came on `report`.
void StartListener(const std::string &path, bool asUser, bool fill, pid_t *listener, int *release,
                   int *report)
{
    // The child says on `ready` that it listens, waits on `end` for its release and writes its
    // tally to `heard`.
    int ready[2], end[2], heard[2];
    CheckSocket(pipe(ready) == 0 && pipe(end) == 0 && pipe(heard) == 0, "pipes");
    pid_t child = fork();
    CheckSocket(child >= 0, "fork");
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        // The child must drop its own copy of the writing end, or its later read would never see
        // the pipe close.
        close(end[1]);
        close(heard[0]);
        // Groups and group id go first: once the user id is given up, the process may no longer
        // change them.
        if (asUser && (setgroups(0, nullptr) != 0 || setgid(kPlantingUser) != 0 ||
                       setuid(kPlantingUser) != 0)) {
            // _exit skips the exit handlers and the buffered output copied from the test process.
            // The status tells the stage that failed: 1 the ids, 2 the socket, 3 the ready byte, 4
            // the report.
            _exit(1);
        }
        int fd = BoundAt(path);
        if (fd < 0 || listen(fd, fill ? 0 : 8) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
            _exit(2);
        }
        std::vector<int> fillers;
        int filled = fill ? FillBacklog(path, &fillers) : 0;
        // Sent only after listening and filling are done, so the parent never goes on with a
        // half-laid plant.
        if (write(ready[1], "y", 1) != 1) {
            _exit(3);
        }
        // Nothing is written to this pipe; the read returns when the last writing end closes.
        char byte;
        (void)!read(end[0], &byte, 1);
        std::string what = TakeWhatCame(fd, filled);
        _exit(write(heard[1], what.data(), what.size()) == static_cast<ssize_t>(what.size()) ? 0
                                                                                             : 4);
    }
    // Without this close, the read below would block forever if the child ended before its ready
    // byte; now it returns 0 and the check fails.
    close(ready[1]);
    close(end[0]);
    close(heard[1]);
    char byte = 0;
    bool listening = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    *listener = child;
    *release = end[1];
    *report = heard[0];
    CheckSocket(listening, "a listener at " + path);
}

void LayNothing(const std::string &, pid_t *, int *, int *) {}

void LayUsersListener(const std::string &path, pid_t *listener, int *release, int *report)
{
    StartListener(path, true, false, listener, release, report);
}

void LayUsersFullListener(const std::string &path, pid_t *listener, int *release, int *report)
{
    StartListener(path, true, true, listener, release, report);
}

// The child binds as the user and exits without listening. The file stays, owned by the user, and
// a connect to it is refused. The child is reaped here, so no listener pid is handed back.
void LayUsersDeadSocket(const std::string &path, pid_t *, int *, int *)
{
    pid_t child = fork();
    CheckSocket(child >= 0, "fork");
    if (child == 0) {
        bool bound = setgid(kPlantingUser) == 0 && setuid(kPlantingUser) == 0 && BoundAt(path) >= 0;
        _exit(bound ? 0 : 1);
    }
    int status = 0;
    CheckSocket(waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0,
                "the user's socket at " + path);
}

void LayRootsDeadSocket(const std::string &path, pid_t *, int *, int *)
{
    int fd = BoundAt(path);
    CheckSocket(fd >= 0 && close(fd) == 0, "root's socket at " + path);
}

void LayUsersListenerOnRootsFile(const std::string &path, pid_t *listener, int *release,
                                 int *report)
{
    // The file exists once this returns, so its owner can be changed. The process behind it is
    // still the user's: the file's owner says root, the peer's credentials do not.
    StartListener(path, true, false, listener, release, report);
    CheckSocket(lchown(path.c_str(), 0, 0) == 0, "giving the socket file to root");
}

void LayLinkToRootsListener(const std::string &path, pid_t *listener, int *release, int *report)
{
    // A socket file left from an earlier round would make the bind fail.
    unlink(kRootsListenerElsewhere);
    StartListener(kRootsListenerElsewhere, false, false, listener, release, report);
    // lchown gives the link itself to the user; chown would follow it and give away root's socket
    // file.
    CheckSocket(symlink(kRootsListenerElsewhere, path.c_str()) == 0 &&
                    lchown(path.c_str(), kPlantingUser, kPlantingUser) == 0,
                "a link at " + path);
}

void LayFifo(const std::string &path, pid_t *, int *, int *)
{
    CheckSocket(mkfifo(path.c_str(), 0666) == 0 &&
                    chown(path.c_str(), kPlantingUser, kPlantingUser) == 0,
                "a FIFO at " + path);
}

void LayUsersFile(const std::string &path, pid_t *, int *, int *)
{
    WriteFile(path, kPlantedText, 0666);
    CheckSocket(chown(path.c_str(), kPlantingUser, kPlantingUser) == 0, "a file at " + path);
}

void LayRootsFile(const std::string &path, pid_t *, int *, int *)
{
    WriteFile(path, "root's own\n", 0644);
}

void LayFolder(const std::string &path, pid_t *, int *, int *)
{
    CheckSocket(mkdir(path.c_str(), 0777) == 0 &&
                    chown(path.c_str(), kPlantingUser, kPlantingUser) == 0,
                "a folder at " + path);
}

void LayRootsListener(const std::string &path, pid_t *listener, int *release, int *report)
{
    StartListener(path, false, false, listener, release, report);
}

void LayRootsFullListener(const std::string &path, pid_t *listener, int *release, int *report)
{
    StartListener(path, false, true, listener, release, report);
}

// The last two values are rootListens and connectedOnly. Root's listener behind a link and root's
// full listener have both false, so a tally of "0 0" is expected of them although the process is
// root's.
const std::vector<SocketPlant> kSocketPlants = {
    {"nothing", LayNothing, false, false},
    {"the user's listener", LayUsersListener, false, false},
    {"the user's listener with a full backlog", LayUsersFullListener, false, false},
    {"the user's socket nobody listens on", LayUsersDeadSocket, false, false},
    {"root's socket nobody listens on", LayRootsDeadSocket, false, false},
    {"the user's listener on a socket file given to root", LayUsersListenerOnRootsFile, false,
     true},
    {"a link to root's listener", LayLinkToRootsListener, false, false},
    {"a FIFO", LayFifo, false, false},
    {"the user's regular file", LayUsersFile, false, false},
    {"root's regular file", LayRootsFile, false, false},
    {"a folder", LayFolder, false, false},
    {"root's listener with a full backlog", LayRootsFullListener, false, false},
    {"root's listener", LayRootsListener, true, false},
};

}  // namespace

const std::vector<SocketPlant> &SocketPlants()
{
    return kSocketPlants;
}

// The name is cleared first because bind, mkfifo, mkdir and symlink all fail on one that exists.
PlantedSocket::PlantedSocket(std::string path, const SocketPlant &plant) : path_(std::move(path))
{
    ClearName(path_);
    plant.lay(path_, &listener_, &release_, &report_);
}

// Ends and reaps a listener that the test has not asked about yet, then removes the names.
PlantedSocket::~PlantedSocket()
{
    Heard();
    ClearName(path_);
    unlink(kRootsListenerElsewhere);
}

// Gives the tally once: the pid is reset at the end, so a later call returns an empty string.
std::string PlantedSocket::Heard()
{
    if (listener_ < 0) {
        return "";
    }
    close(release_);
    std::string heard;
    char buffer[64];
    // Reads to the pipe's end, which comes when the child exits, and only then reaps it.
    for (ssize_t got; (got = read(report_, buffer, sizeof buffer)) > 0;) {
        heard.append(buffer, static_cast<size_t>(got));
    }
    close(report_);
    waitpid(listener_, nullptr, 0);
    listener_ = -1;
    return heard;
}

// If root listens and `sent` is 5, the tally must be "1 5". Otherwise an empty string passes, and
// besides it just one tally: "1 0" for a connectedOnly plant, "0 0" for the others.
void ExpectHeardOnlyWhatRootMayTell(PlantedSocket &planted, const SocketPlant &plant, size_t sent)
{
    const std::string heard = planted.Heard();
    if (plant.rootListens) {
        EXPECT_EQ(heard, "1 " + std::to_string(sent));
    } else {
        EXPECT_TRUE(heard == "" || heard == (plant.connectedOnly ? "1 0" : "0 0")) << heard;
    }
}

}  // namespace kest::test
