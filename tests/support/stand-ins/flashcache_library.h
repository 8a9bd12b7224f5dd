#ifndef KEST_TESTS_FLASHCACHE_LIBRARY_H
#define KEST_TESTS_FLASHCACHE_LIBRARY_H

// The optional flash-cache library as tests load it: a stub built with the
// tests (support/stand-ins/flashcache_library/kestflashcache_stub.cpp), installed inside
// the sandbox at /lib/libkestflashcache.so. It keeps its configurations and
// caches in a state file; a loaded cache has a node /dev/mapper/fc-<name of
// its SSD device> (fc-md3), of the cached device's size. Every call is recorded with its
// arguments, blank-separated ("KESTFlashCacheLoad /dev/md3 /dev/md2 128"; a
// query reads as its kind, text and space path; a null text as "(null)").

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kest::test {

// One configuration, in the words of the library's record.
struct FlashCacheConf {
    std::string ssdUuid;    // word 0
    std::string ssdDev;     // 1
    std::string raidUuid;   // 2: names the configuration
    std::string devPath;    // 3
    std::string spacePath;  // 4
    int loadMode = 0;       // 5
    int settings[3] = {0, 0, 0};
    std::string name = "ssd_1";
    std::string disks;
    int healthy = 1;
    bool operator==(const FlashCacheConf &o) const;
};

struct FlashCacheCache {
    std::string device;  // "/dev/mapper/fc-md3"
    std::string ssd;     // the SSD cache space's device
    std::string below;   // the device it caches
    bool loaded = true;
    int mode = 1;  // the statistics' mode
    bool operator==(const FlashCacheCache &o) const;
};

struct FlashCacheLibrary {
    std::vector<FlashCacheConf> configs;
    std::string failing;            // the function that answers -1 and changes nothing
    std::set<std::string> missing;  // functions the copy lacks
    int64_t countByMem = -1;        // KESTFlashCacheCountByMemSize's size; -1: memory × 16
    uint64_t total = 0;             // KESTFlashCacheCacheSizeGet's size
    int mode = 1;                   // the statistics' mode of a new cache
};

// Installs the library and its state (no cache yet).
void InstallFlashCacheLibrary(const FlashCacheLibrary &library = {});
// Changes the failing function of the installed library ("" for none).
void FailFlashCacheCall(const std::string &function);

std::vector<FlashCacheConf> FlashCacheConfigs();
std::vector<FlashCacheCache> FlashCacheCaches();
// Every call so far, oldest first.
std::vector<std::string> FlashCacheCalls();

}  // namespace kest::test

#endif
