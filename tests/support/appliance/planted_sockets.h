#ifndef KEST_TESTS_PLANTED_SOCKETS_H
#define KEST_TESTS_PLANTED_SOCKETS_H

// What a local user can lay at the name of a socket root connects to, for the
// sweeps of those sockets: root tells nothing to anyone but a listener of
// its own and never waits on what was laid.

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::test {

// One thing laid at a socket's name.
struct SocketPlant {
    const char *what;
    void (*lay)(const std::string &path, pid_t *listener, int *release, int *report);
    // A socket of root's on which root listens: what root may talk to.
    bool rootListens;
    // Root connects, finds the user listening and leaves at once: the one
    // connection the user's listener may see.
    bool connectedOnly;
};

// Nothing; the user's listener, with room in its backlog and with a full
// one; the user's socket nobody listens on; root's socket nobody listens on;
// the user's listener on a socket file given to root; a link to root's
// listener elsewhere; a FIFO; a regular file of the user's and one of root's;
// a folder; root's own listener, with a full backlog and with room.
const std::vector<SocketPlant> &SocketPlants();

// A plant laid at the name for one round. A listener laid stays until the
// round ends.
class PlantedSocket {
public:
    PlantedSocket(std::string path, const SocketPlant &plant);
    ~PlantedSocket();
    PlantedSocket(const PlantedSocket &) = delete;
    PlantedSocket &operator=(const PlantedSocket &) = delete;

    // Ends the listener: what reached it beyond what the plant itself made,
    // as "<connections> <bytes>" ("0 0" when nothing; "" when no listener).
    std::string Heard();

private:
    std::string path_;
    pid_t listener_ = -1;
    int release_ = -1;
    int report_ = -1;
};

// After root's call: what the plant's listener heard is what root may tell
// it. Root's own listener heard one connection and the `sent` bytes; the
// user's listener on a socket file given to root at most a connection; every
// other listener nothing.
void ExpectHeardOnlyWhatRootMayTell(PlantedSocket &planted, const SocketPlant &plant, size_t sent);

}  // namespace kest::test

#endif
