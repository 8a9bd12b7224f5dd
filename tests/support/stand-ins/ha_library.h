#ifndef KEST_TESTS_HA_LIBRARY_H
#define KEST_TESTS_HA_LIBRARY_H

// The optional high-availability library as tests load it: a stub built with
// the tests (support/stand-ins/ha_library/kestha_stub.cpp), installed inside the sandbox
// at /usr/kest/kestha/lib/libkestha.so. Its functions answer what the fixture
// sets (0 and no text by default) and record every call, and every load and
// unload, with the nice value and I/O priority the process runs at.
//
// A function the installed copy lacks is hidden by changing the first letter
// of its name in the copy's symbol tables: the loader no longer finds it, as
// in a library built without it.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kest::test {

struct HaLibrary {
    std::map<std::string, long long> results;  // a function's result: {"HAEnvPathInit", -1}
    std::map<std::string, std::string> texts;  // what a function writes into its buffer
    std::map<int, uint64_t> partitionSizes;    // KESTHAGetPartitionSize by partition kind
    std::set<std::string> missing;             // functions the copy lacks
};

// Installs the library (over a copy that may be loaded: the new one is a new
// file) and its answers.
void InstallHaLibrary(const HaLibrary &library = {});

struct HaEvent {
    // "load", "unload", or the function and its arguments, blank-separated
    // ("KESTHAGetPartitionSize /dev/sdb 3"; a null text reads "(null)").
    std::string what;
    int nice = 0;
    int ioprio = 0;
};

// The DRBD node the library keeps for each space it was asked to create
// ("/dev/md2" to "/dev/drbd2").
std::map<std::string, std::string> HaLibraryDrbdNodes();

// Everything the library recorded, oldest first.
std::vector<HaEvent> HaLibraryJournal();
// The same without the priorities.
std::vector<std::string> HaLibraryEvents();

}  // namespace kest::test

#endif
