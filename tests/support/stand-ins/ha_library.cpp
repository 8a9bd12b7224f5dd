/*
 * Passes a test's settings to the stub library as "key=value" lines in an answers file, and turns
 * the files the stub writes into events and a map of nodes. The stub opens the answers file afresh
 * for each look-up, so the answers are written before the library is put in place.
 */
#include "support/stand-ins/ha_library.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "support/appliance/appliance.h"
#include "support/stand-ins/stub_library.h"

namespace kest::test {

namespace {

constexpr const char *kInstalled = "/usr/kest/kestha/lib/libkestha.so";
// These three paths must equal the stub's own constants, or the two sides no longer meet.
constexpr const char *kAnswers = "/.sandbox/kestha/answers";
constexpr const char *kJournal = "/.sandbox/kestha/journal";
constexpr const char *kNodes = "/.sandbox/kestha/drbd";

}  // namespace

void InstallHaLibrary(const HaLibrary &library)
{
    std::string answers;
    for (const auto &[symbol, result] : library.results) {
        answers += symbol + "=" + std::to_string(result) + "\n";
    }
    for (const auto &[symbol, text] : library.texts) {
        answers += symbol + ".text=" + text + "\n";
    }
    // The kind is part of the key: kind 3 with size 1024 gives "KESTHAGetPartitionSize.3=1024".
    for (const auto &[kind, size] : library.partitionSizes) {
        answers +=
            "KESTHAGetPartitionSize." + std::to_string(kind) + "=" + std::to_string(size) + "\n";
    }
    WriteFile(kAnswers, answers);

    InstallStubLibrary(KEST_HA_STUB, kInstalled, library.missing);
}

std::map<std::string, std::string> HaLibraryDrbdNodes()
{
    std::map<std::string, std::string> nodes;
    for (const std::string &line : FileLines(kNodes)) {
        // "/dev/md2 /dev/drbd2" splits at its first blank; a line without one is skipped.
        size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            nodes[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    return nodes;
}

std::vector<HaEvent> HaLibraryJournal()
{
    std::vector<HaEvent> events;
    for (const std::string &line : FileLines(kJournal)) {
        HaEvent event;
        std::istringstream fields(line);
        // The tab ends the event because its text holds blanks itself, as in
        // "KESTHAGetPartitionSize /dev/sdb 3".
        std::getline(fields, event.what, '\t');
        fields >> event.nice >> event.ioprio;
        events.push_back(event);
    }
    return events;
}

std::vector<std::string> HaLibraryEvents()
{
    std::vector<std::string> events;
    for (const HaEvent &event : HaLibraryJournal()) {
        events.push_back(event.what);
    }
    return events;
}

}  // namespace kest::test
