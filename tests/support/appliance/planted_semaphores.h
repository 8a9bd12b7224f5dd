#ifndef KEST_TESTS_PLANTED_SEMAPHORES_H
#define KEST_TESTS_PLANTED_SEMAPHORES_H

// What a local user can do at a System V semaphore key before root comes, and
// to root's set while root holds it: for the sweeps of the libraries'
// semaphore keys (root takes only its own set, two exclusive takes never both
// succeed, nothing the user did counts).

#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::test {

// One thing laid at a key.
struct SemaphorePlant {
    const char *what;
    bool laid;      // a set stands at the key
    bool rootMade;  // made by root open to all, as the running system's programs make it; the
                    // user acts on it before root comes, and root keeps it
    uid_t owner;    // who the user's set is given to (IPC_SET), when not the user
    mode_t mode;
    int semaphores;
    int value;        // every semaphore's value
    bool holdsAUnit;  // the user's process takes a unit with undo and stays
};

// Nothing; the user's own sets of each mode (0666, 0600) and value (1, 0, 5);
// a unit the user holds; the user's set given to root; a set of three; root's
// set open to all, set to 5 by the user or with a unit the user holds.
const std::vector<SemaphorePlant> &SemaphorePlants();

// A unit the user's process took of root's set while it was open to all:
// root keeps its set, so the unit stays the process's until it ends and
// root's takes wait for it. The sweeps that take at once leave it out.
inline bool UserHoldsRootsSet(const SemaphorePlant &plant)
{
    return plant.rootMade && plant.holdsAUnit;
}

// A plant laid at a key for one round of a sweep. The user's process that
// holds a unit stays until the end of the round; the planted set is removed
// then when it is still there.
class PlantedSemaphore {
public:
    PlantedSemaphore(key_t key, const SemaphorePlant &plant);
    ~PlantedSemaphore();
    PlantedSemaphore(const PlantedSemaphore &) = delete;
    PlantedSemaphore &operator=(const PlantedSemaphore &) = delete;

    // The planted set's id, or -1.
    int Id() const { return id_; }
    // Whether the planted set is gone (removed by root).
    bool Gone() const;
    // Ends the user's process that holds a unit: the kernel's undo gives
    // it back.
    void EndHolder();

private:
    int id_ = -1;
    pid_t holder_ = -1;
    int release_ = -1;
};

// The key the set `id` was made at; -1 when it is gone.
key_t KeyOfSemaphore(int id);

// Removes whatever set stands at the key.
void ClearSemaphore(key_t key);

// The set at the key when it is root's own (made and owned by root, mode
// 0600, one semaphore): its id, else -1. Its value in *value.
int RootsOwnSemaphoreAt(key_t key, int *value = nullptr);

// What a process of the planting user managed to do to the set: take a
// unit, give one, set its value, change its mode, remove it. Their names, ""
// when nothing.
std::string WhatTheUserCanDo(int id);

// Whether another process of root's, keyed as the appliance's programs are,
// takes a unit of the set at the key at once (given back as it ends).
bool AnotherRootTakes(key_t key);

// The checks of a sweep's round while root holds the lock at the key, and
// after it gave it back: root's own set, held (value 0) or free (1), that the
// user cannot change and another root process takes only when free.
void ExpectHeldByRootAlone(key_t key);
void ExpectFreeForRoot(key_t key);

}  // namespace kest::test

#endif
