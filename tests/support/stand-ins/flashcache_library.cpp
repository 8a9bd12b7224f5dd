/*
 * Sets up the stub library's files and reads back what the stub left in them.
 * InstallFlashCacheLibrary writes the state and the answers before it installs the stub, and the
 * stub opens both files anew when it needs them. The stub rewrites the state and appends to the
 * journal, so the reading functions here show the situation at the moment they are called.
 * FailFlashCacheCall builds on the library remembered by the last install and so belongs after it.
 */
#include "support/stand-ins/flashcache_library.h"

#include <cstdlib>
#include <sys/stat.h>

#include "support/appliance/appliance.h"
#include "support/stand-ins/stub_library.h"

namespace kest::test {

namespace {

constexpr const char *kInstalled = "/lib/libkestflashcache.so";
constexpr const char *kFolder = "/.sandbox/flashcache";
constexpr const char *kState = "/.sandbox/flashcache/state";
constexpr const char *kAnswers = "/.sandbox/flashcache/answers";
constexpr const char *kJournal = "/.sandbox/flashcache/journal";

std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) {
        fields.push_back(line.substr(at, tab - at));
    }
    fields.push_back(line.substr(at));
    return fields;
}

// The failing function comes as its own argument so that FailFlashCacheCall can replace it while
// the other answers stay as installed.
std::string Answers(const FlashCacheLibrary &library, const std::string &failing)
{
    std::string answers = "fail=" + failing + "\nmode=" + std::to_string(library.mode) +
                          "\ntotal=" + std::to_string(library.total) + "\n";
    // A negative size writes no line at all, and the missing key is what makes the stub use its
    // own calculation.
    if (library.countByMem >= 0) {
        answers += "count=" + std::to_string(library.countByMem) + "\n";
    }
    return answers;
}

// One copy for the process, made on first use; until an install it holds the defaults.
FlashCacheLibrary &Installed()
{
    static FlashCacheLibrary installed;
    return installed;
}

}  // namespace

bool FlashCacheConf::operator==(const FlashCacheConf &o) const
{
    // The settings are compared one by one, since == on two arrays would compare their addresses.
    return ssdUuid == o.ssdUuid && ssdDev == o.ssdDev && raidUuid == o.raidUuid &&
           devPath == o.devPath && spacePath == o.spacePath && loadMode == o.loadMode &&
           settings[0] == o.settings[0] && settings[1] == o.settings[1] &&
           settings[2] == o.settings[2] && name == o.name && disks == o.disks &&
           healthy == o.healthy;
}

bool FlashCacheCache::operator==(const FlashCacheCache &o) const
{
    return device == o.device && ssd == o.ssd && below == o.below && loaded == o.loaded &&
           mode == o.mode;
}

void InstallFlashCacheLibrary(const FlashCacheLibrary &library)
{
    mkdir(kFolder, 0755);
    std::string state;
    for (const FlashCacheConf &c : library.configs) {
        // The order is a contract with the stub, which finds values by position: the tag "conf"
        // and twelve values, thirteen fields in all.
        state += "conf\t" + c.ssdUuid + "\t" + c.ssdDev + "\t" + c.raidUuid + "\t" + c.devPath +
                 "\t" + c.spacePath + "\t" + std::to_string(c.loadMode) + "\t" +
                 std::to_string(c.settings[0]) + "\t" + std::to_string(c.settings[1]) + "\t" +
                 std::to_string(c.settings[2]) + "\t" + c.name + "\t" + c.disks + "\t" +
                 std::to_string(c.healthy) + "\n";
    }
    WriteFile(kState, state);
    Installed() = library;
    WriteFile(kAnswers, Answers(library, library.failing));
    InstallStubLibrary(KEST_FLASHCACHE_STUB, kInstalled, library.missing);
}

void FailFlashCacheCall(const std::string &function)
{
    // Takes effect from the stub's next call, even in a process that already has the library
    // loaded, because the stub reads the answers at every call.
    WriteFile(kAnswers, Answers(Installed(), function));
}

std::vector<FlashCacheConf> FlashCacheConfigs()
{
    std::vector<FlashCacheConf> configs;
    for (const std::string &line : FileLines(kState)) {
        std::vector<std::string> f = Split(line);
        // Cache lines share this file, so the tag and the field count together pick out the
        // configurations.
        if (f[0] != "conf" || f.size() != 13) {
            continue;
        }
        FlashCacheConf c;
        c.ssdUuid = f[1];
        c.ssdDev = f[2];
        c.raidUuid = f[3];
        c.devPath = f[4];
        c.spacePath = f[5];
        c.loadMode = atoi(f[6].c_str());
        for (size_t i = 0; i < 3; ++i) {
            // The tag shifts positions by one: settings 0 to 2 are fields 7 to 9.
            c.settings[i] = atoi(f[7 + i].c_str());
        }
        c.name = f[10];
        c.disks = f[11];
        c.healthy = atoi(f[12].c_str());
        configs.push_back(c);
    }
    return configs;
}

std::vector<FlashCacheCache> FlashCacheCaches()
{
    std::vector<FlashCacheCache> caches;
    for (const std::string &line : FileLines(kState)) {
        std::vector<std::string> f = Split(line);
        if (f[0] == "cache" && f.size() == 6) {
            caches.push_back({f[1], f[2], f[3], f[4] == "1", atoi(f[5].c_str())});
        }
    }
    return caches;
}

std::vector<std::string> FlashCacheCalls()
{
    // The stub creates the journal with its first recorded call, so no file means no calls yet.
    return Exists(kJournal) ? FileLines(kJournal) : std::vector<std::string>{};
}

}  // namespace kest::test
