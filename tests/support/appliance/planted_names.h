#ifndef KEST_TESTS_PLANTED_NAMES_H
#define KEST_TESTS_PLANTED_NAMES_H

// What a local user can lay at a fixed name in /tmp before root comes, and a
// user's process that keeps laying things there while root works: for the
// sweeps that check every shared name is used only through its descriptor.

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "support/harness/umask_scope.h"

namespace kest::test {

// The local user of the appliance who plants things.
constexpr uid_t kPlantingUser = 1025;
// What every planted file holds: an answer or a file of root's that shows it
// took the user's content for its own.
constexpr const char *kPlantedText = "PLANTED BY 1025\n";
// Files of root's that links are pointed at and that must never change: one
// in /etc, one beside the names (a second name must be on their file system).
constexpr const char *kRootCanary = "/etc/.kest-canary";
constexpr const char *kRootCanaryInTmp = "/tmp/.kest-canary";

// One kind of thing laid at a name.
struct Plant {
    const char *what;
    void (*lay)(const std::string &path);
    // Root's own regular file that nobody else may write, with one name: what
    // root may write in place.
    bool rootsOwn;
    // Root's regular file that nobody else may write: what root may read.
    bool readable;
    // Root's regular file, whatever its mode and names: what counts as a
    // marker.
    bool marker;
};

// Nothing, root's own file, another user's file (0644, 0666), root's file
// that others may write, a second name of the canary, a link to it, a FIFO,
// another user's folder with a file in it, and a folder of root's that others
// may write.
const std::vector<Plant> &Plants();

// Lays the canaries (root's, 0600); whether they are still exactly as laid.
void LayRootCanary();
bool RootCanaryIntact();

// Removes whatever stands at the name, whatever it is, and every entry
// beside it named "<name>.<anything>" (temporaries and things put aside).
void ClearName(const std::string &path);
// Every entry beside the name: "<name>.<anything>".
std::vector<std::string> EntriesBeside(const std::string &path);
// The entries beside the name ("<name>.<anything>") that are root's own
// files or folders: temporaries root left behind. Things put aside are the
// user's and are not listed.
std::vector<std::string> RootLeftovers(const std::string &path);

// What stands at the name now is root's own regular file holding no planted
// text, with one name, not writable by others.
bool RootsOwnFileAt(const std::string &path);

// What stood at a name when it was made, to tell later whether it was left
// alone there.
class NameState {
public:
    explicit NameState(const std::string &path);
    // The same thing (inode, type and mode, owner) stands there, or still
    // nothing.
    bool SameAt(const std::string &path) const;
    bool Laid() const { return laid_; }
    bool Folder() const { return laid_ && S_ISDIR(st_.st_mode); }

private:
    struct stat st_ = {};
    bool laid_;
};

// The paths of the table's rows (ending with a null path) that `user`
// uses and no driver names: what a sweep must check is empty, so that a
// new row without a driver fails it.
template <class Row, class Driver, size_t N>
std::vector<std::string> RowsWithoutDriver(const Row *table, const char *user,
                                           const Driver (&drivers)[N])
{
    std::vector<std::string> missing;
    for (const Row *row = table; row->path != nullptr; ++row) {
        bool driven = false;
        for (const Driver &driver : drivers) {
            driven = driven || std::string(driver.row) == row->path;
        }
        if (std::string(row->user) == user && !driven) {
            missing.push_back(row->path);
        }
    }
    return missing;
}

// Sweeps each driver that `chosen` takes over every plant, under umask 0
// (which lets through every bit an open asks for), with root's canaries
// checked and `afterEach` done after each plant.
template <class Driver, size_t N, class Chosen>
void SweepDrivers(const Driver (&drivers)[N], Chosen chosen,
                  const std::function<void()> &afterEach = {})
{
    UmaskScope zero(0);
    for (const Driver &driver : drivers) {
        if (!chosen(driver)) {
            continue;
        }
        for (const Plant &plant : Plants()) {
            SCOPED_TRACE(std::string(driver.row) + ": " + plant.what);
            driver.sweep(plant);
            EXPECT_TRUE(RootCanaryIntact());
            if (afterEach) {
                afterEach();
            }
        }
    }
}

// A process of kPlantingUser that, until it goes, keeps taking the name
// whenever it is free: a file of its own, a link to the canary, a FIFO, a
// folder, in turn, as fast as it can.
class NameSpinner {
public:
    explicit NameSpinner(const std::string &path);
    ~NameSpinner();
    NameSpinner(const NameSpinner &) = delete;
    NameSpinner &operator=(const NameSpinner &) = delete;

    // Whether it has laid something at the name, waiting a moment for it to
    // start: a race test checks that it raced at all.
    bool Started() const;

private:
    pid_t pid_ = -1;
    volatile unsigned long *laid_ = nullptr;
};

// Fails the whole test program, naming `what`, when it is still alive
// `seconds` after the guard was made: an operation that hangs on something
// planted.
class HangGuard {
public:
    HangGuard(const char *what, unsigned seconds = 10);
    ~HangGuard();
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

}  // namespace kest::test

#endif
