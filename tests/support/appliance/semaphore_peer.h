#ifndef KEST_TESTS_SEMAPHORE_PEER_H
#define KEST_TESTS_SEMAPHORE_PEER_H

// Another program of the running system at a lock semaphore's key, built
// without the library (stand-ins/semaphore_peer_main.cpp): it makes the set
// open to all and takes and gives its unit with undo, as the system's own
// programs do.

#include <string>
#include <sys/types.h>

namespace kest::test {

class SemaphorePeer {
public:
    // Starts a peer that takes the unit, waiting as long as it takes, and
    // keeps it until Release or its end.
    explicit SemaphorePeer(key_t key);
    ~SemaphorePeer();
    SemaphorePeer(const SemaphorePeer &) = delete;
    SemaphorePeer &operator=(const SemaphorePeer &) = delete;

    // Returns once the peer holds the unit; false when it ended first.
    bool WaitHeld();
    // Whether it holds the unit now (said so, and not yet released); never
    // waits.
    bool Holds();
    // Ends its hold: it gives the unit back and ends; true when it did
    // both as the protocol says.
    bool Release();
    // Kills it: the kernel's undo gives back what it held.
    void Kill();
    pid_t Pid() const { return pid_; }

private:
    bool ReadLine(std::string *line, bool wait);
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool held_ = false;
    std::string pending_;
};

// A peer that makes the set at the key (or opens the one there) and ends.
bool PeerMakesSet(key_t key);

// Whether a peer's take within `seconds` gets the unit (given back at once).
bool PeerTakes(key_t key, unsigned seconds = 0);

}  // namespace kest::test

#endif
