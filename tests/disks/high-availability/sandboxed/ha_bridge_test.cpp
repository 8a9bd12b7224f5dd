// Whether high availability runs, the storage handlers, the library's load
// and reference count, and the bridges with the priority they run at.

#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_ha.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/capabilities.h"
#include "support/stand-ins/ha_library.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::HaLibrary;
using kest::test::HaLibraryEvents;
using kest::test::WriteFile;
using kest::test::WriteSettings;
using Events = std::vector<std::string>;

namespace {

// Steers the library through files: two markers in /tmp and two settings decide whether high
// availability counts as running, and InstallHaLibrary lays down a test library whose answers and
// missing functions each test chooses. That library writes its loads, calls and unloads to a
// journal, from which the tests read the effect of the reference count. Markers and journal
// outlast a single call, so loops over cases clear what the case before left, and each reference a
// test takes is closed again. The bridges are checked through one table, with high availability
// on, off, and with the function absent.
constexpr const char *kDefaults = "/etc.defaults/kestinfo.conf";
constexpr const char *kSettings = "/etc/kestinfo.conf";
// A regular file of root's here means "running", ahead of the other marker and of both settings.
constexpr const char *kRunning = "/tmp/.ha.running";
// Keeps a negative answer: the library makes it after finding high availability off, and later
// calls stop at it.
constexpr const char *kNotRunning = "/tmp/.ha.not.running";

// Tells ioprio_get that the number after it is a process id. The C library has no wrapper for the
// call, so the constant is given here.
constexpr int kWhoProcess = 1;
// The I/O class sits above bit 13 and the level below it: class 2, best effort, with level 4 gives
// 16384 + 4 = 16388.
constexpr int kBestEffort4 = (2 << 13) | 4;
// Class 1, real time, with level 0, the highest: 8192.
constexpr int kRealTime0 = 1 << 13;

// A marker another user laid.
void Planted(const char *marker)
{
    WriteFile(marker, "");
    ASSERT_EQ(chown(marker, 65534, 65534), 0);
}

// Takes the short way through the marker, so tests of the library need no settings.
void HaRuns()
{
    WriteFile(kRunning, "");
}

// Asks the kernel directly, so that the result does not rest on the library function under test.
int Ioprio()
{
    return static_cast<int>(syscall(SYS_ioprio_get, kWhoProcess, getpid()));
}

// The process named so while it lives, as the kernel keeps names: cut at 15.
class ProcessName {
public:
    // Saves the old name before setting the new one; the other way round the old name would be
    // lost.
    explicit ProcessName(const char *name)
    {
        prctl(PR_GET_NAME, saved_);
        prctl(PR_SET_NAME, name);
    }
    // Puts the name back at the end of the scope, so one loop case cannot leave its name to the
    // next.
    ~ProcessName() { prctl(PR_SET_NAME, saved_); }

private:
    // The kernel writes at most 16 bytes with the terminator, which leaves the last byte zero in
    // any case.
    char saved_[17] = {};
};

TEST(HaIsRunning, MarkersFirstThenTheTwoSettings)
{
    struct Case {
        const char *name;
        // Lays the starting state of the case, after both marker names were cleared.
        std::function<void()> markers;
        const char *supportHa;  // null: absent
        const char *runHa;
        int running;
        // Whether the call itself has to leave a new not-running marker of root's. It is false
        // where a valid one already stood there.
        bool markerMade;
    } cases[] = {
        {"switched off", [] {}, "no", "yes", 0, true},
        {"model without HA", [] {}, nullptr, "yes", 0, true},
        {"not switched on", [] {}, "yes", nullptr, 0, true},
        {"both yes, any case", [] {}, "YES", "yes", 1, false},
        {"both yes", [] {}, "yes", "Yes", 1, false},
        {"running marker", [] { WriteFile(kRunning, ""); }, "no", "no", 1, false},
        {"running marker not a file", [] { mkdir(kRunning, 0755); }, "no", "no", 0, true},
        // Only root's own marker counts, whatever its mode and names.
        {"running marker of another user", [] { Planted(kRunning); }, "no", "no", 0, true},
        {"running marker others may write",
         [] {
             WriteFile(kRunning, "");
             ASSERT_EQ(chmod(kRunning, 0666), 0);
         },
         "no", "no", 1, false},
        {"running marker with a second name",
         [] {
             WriteFile("/tmp/elsewhere.root", "");
             ASSERT_EQ(link("/tmp/elsewhere.root", kRunning), 0);
         },
         "no", "no", 1, false},
        {"not-running marker", [] { WriteFile(kNotRunning, ""); }, "yes", "yes", 0, false},
        {"not-running marker is a link",
         [] { ASSERT_EQ(symlink("/tmp/elsewhere", kNotRunning), 0); }, "yes", "yes", 1, false},
        {"not-running marker of another user", [] { Planted(kNotRunning); }, "yes", "yes", 1,
         false},
        {"not-running marker of another user, HA off", [] { Planted(kNotRunning); }, "no", "yes", 0,
         true},
        {"both markers",
         [] {
             WriteFile(kRunning, "");
             WriteFile(kNotRunning, "");
         },
         "no", "no", 1, false},
    };
    // Each case runs through the same steps: clear, lay the markers, note what is there, write the
    // settings, ask, and compare what is there now.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a file, a link or even a folder under either name, and a
        // leftover would decide this case.
        for (const char *marker : {kRunning, kNotRunning}) {
            kest::test::ClearName(marker);
        }
        c.markers();
        struct stat made = {};
        // Noted before the call, as the check afterwards cannot tell a marker just made from one
        // that was there. lstat keeps a link from passing as the file it leads to.
        bool hadNotRunning = lstat(kNotRunning, &made) == 0 && made.st_uid == 0 &&
                             S_ISREG(made.st_mode) && (made.st_mode & 022) == 0;
        std::vector<std::pair<std::string, std::string>> defaults, settings;
        // A null leaves the key out of the file altogether, which is not the same as writing "no".
        if (c.supportHa != nullptr) {
            defaults.push_back({"support_ha", c.supportHa});
        }
        if (c.runHa != nullptr) {
            settings.push_back({"runha", c.runHa});
        }
        WriteSettings(kDefaults, defaults);
        WriteSettings(kSettings, settings);

        EXPECT_EQ(KESTHAIsRunning(), c.running);
        bool rootsMarker =
            lstat(kNotRunning, &made) == 0 && made.st_uid == 0 && S_ISREG(made.st_mode);
        // Counts a marker as made only if root's file is there now and was not before.
        EXPECT_EQ(rootsMarker && !hadNotRunning, c.markerMade);
        if (c.markerMade) {
            // Made by root in the place of whatever stood there, never
            // through it.
            EXPECT_TRUE(kest::test::RootsOwnFileAt(kNotRunning));
            EXPECT_EQ(kest::test::RootLeftovers(kNotRunning), std::vector<std::string>{});
        }
        // The target of the link case. Creating the marker through that link would have made this
        // file.
        EXPECT_FALSE(Exists("/tmp/elsewhere"));
    }
}

TEST(HaIsRunning, OnceFoundNotRunningTheMarkerAloneAnswers)
{
    WriteSettings(kDefaults, {{"support_ha", "no"}});
    WriteSettings(kSettings, {{"runha", "yes"}});
    // Decided by the settings, and the answer is left behind as a marker.
    EXPECT_EQ(KESTHAIsRunning(), 0);
    struct stat st;
    ASSERT_EQ(lstat(kNotRunning, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The file is empty: its presence is the whole message.
    EXPECT_EQ(st.st_size, 0);

    WriteSettings(kDefaults, {{"support_ha", "yes"}});
    // Both settings now say yes, but the marker is looked at before them.
    EXPECT_EQ(KESTHAIsRunning(), 0);
    unlink(kNotRunning);
    // With the marker gone the settings count again. Whoever switches high availability on has to
    // remove it first.
    EXPECT_EQ(KESTHAIsRunning(), 1);
}

TEST(HaIsStorageHandler, AProcessNameThatBeginsAHandlerNameWhileHaRuns)
{
    // Without this every name would answer 0, as the end of the test shows.
    HaRuns();
    struct Case {
        const char *name;
        int handler;
    } cases[] = {
        {"storagehandler.cgi", 1},  // kept as its first 15 characters
        {"storagehandler.", 1},
        {"storage", 1},
        {"iscsi.cgi", 1},
        {"iscsi", 1},
        {"volumehandler.c", 1},
        {"sparehandler.cg", 1},
        {"poolhandler.cgi", 1},
        {"storagehandlers", 0},
        {"volume", 1},
        {"smbd", 0},
        {"iscsi.cgi.old", 0},
    };
    // The process name has to be the beginning of a handler name, not the other way round. So
    // "volume" counts, "iscsi.cgi.old" runs past its handler and does not, and "storagehandlers"
    // differs in its 15th character.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessName name(c.name);
        EXPECT_EQ(KESTHAIsStorageHandler(), c.handler);
    }
    // The running marker must go, since it would win over the other one.
    unlink(kRunning);
    WriteFile(kNotRunning, "");
    ProcessName name("storagehandler.cgi");
    EXPECT_EQ(KESTHAIsStorageHandler(), 0);
}

TEST(HaPriority, ReadsAndSetsTheNiceValueAndIoPriority)
{
    // Lies outside the nice range of -20 to 19, so a value left alone can be told from one that
    // was read.
    int nice = 99;
    int ioprio = 99;
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // This function answers 1 for success and 0 for failure, while KESTHASetPriority answers 0 and
    // -1.
    EXPECT_EQ(KESTHAGetPriority(nullptr, &ioprio), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTHAGetPriority(&nice, nullptr), 0);
    // The valid pointer is left alone when the other one is null.
    EXPECT_EQ(ioprio, 99);

    EXPECT_EQ(KESTHASetPriority(7, kBestEffort4), 0);
    ASSERT_EQ(KESTHAGetPriority(&nice, &ioprio), 1);
    EXPECT_EQ(nice, 7);
    EXPECT_EQ(ioprio, kBestEffort4);
    // Asks the kernel as well, so that a setter and getter wrong in the same way would still be
    // noticed.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 7);

    // A negative nice value and the real-time class both need privileges, which the test has as
    // root.
    EXPECT_EQ(KESTHASetPriority(-15, kRealTime0), 0);
    ASSERT_EQ(KESTHAGetPriority(&nice, &ioprio), 1);
    EXPECT_EQ(nice, -15);
    EXPECT_EQ(ioprio, kRealTime0);
    EXPECT_EQ(KESTHASetPriority(0, -5), -1);  // no such class
}

TEST(HaLibraryLoad, NestedReferencesLoadOnceAndTheLastCloseUnloads)
{
    kest::test::InstallHaLibrary();
    HaRuns();
    EXPECT_EQ(KESTHADlInit(), 0);
    EXPECT_EQ(KESTHADlInit(), 0);
    // The second call only raised the count: one load, one start.
    EXPECT_EQ(HaLibraryEvents(), (Events{"load", "HAEnvPathInit"}));
    KESTHADlClose();
    // The first of two closes takes the count from 2 to 1, and the library stays.
    EXPECT_EQ(HaLibraryEvents().size(), 2u);
    KESTHADlClose();
    EXPECT_EQ(HaLibraryEvents(), (Events{"load", "HAEnvPathInit", "unload"}));

    // A close too many unloads nothing and leaves the count usable.
    KESTHADlClose();
    // A count driven below zero by the extra close would upset this pair; a fresh load and unload
    // show that it stopped at zero.
    EXPECT_EQ(KESTHADlInit(), 0);
    KESTHADlClose();
    EXPECT_EQ(HaLibraryEvents(),
              (Events{"load", "HAEnvPathInit", "unload", "load", "HAEnvPathInit", "unload"}));
}

TEST(HaLibraryLoad, NoHaLoadsNothing)
{
    kest::test::InstallHaLibrary();
    WriteFile(kNotRunning, "");
    // -2 says that high availability is off, as opposed to -1 for a load that failed. No reference
    // is taken, so no close follows.
    EXPECT_EQ(KESTHADlInit(), -2);
    void *function = &function;
    EXPECT_EQ(KESTHADlGetFP("HANodeRoleGet", &function), -2);
    EXPECT_TRUE(HaLibraryEvents().empty());
}

TEST(HaLibraryLoad, AFailedStartUnloadsAndTheNextCallLoadsAgain)
{
    struct Case {
        const char *name;
        // The first member sets the answers of functions and the last names those the library
        // lacks.
        HaLibrary library;
        const char *log;
        Events events;
    } cases[] = {
        {"HAEnvPathInit answers -1",
         {{{"HAEnvPathInit", -1}}, {}, {}, {}},
         "ha_dl_init.cpp:%d Failed to HAEnvPathInit.\n",
         {"load", "HAEnvPathInit", "unload"}},
        {"no HAEnvPathInit",
         {{}, {}, {}, {"HAEnvPathInit"}},
         "ha_dl_init.cpp:%d Failed to dlsym: " KEST_HA_LIBRARY_PATH
         ": undefined symbol: HAEnvPathInit\n",
         {"load", "unload"}},
    };
    HaRuns();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kest::test::InstallHaLibrary(c.library);
        // The journal is a file and would still hold the events of the case before.
        unlink("/.sandbox/kestha/journal");
        EXPECT_EQ(KESTHADlInit(), -1);
        // The failed start has already unloaded the library, so the caller holds no reference and
        // must not close.
        EXPECT_EQ(HaLibraryEvents(), c.events);
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, c.log));

        // Puts a working library in the same place, to show that the failure is not remembered.
        kest::test::InstallHaLibrary();
        EXPECT_EQ(KESTHADlInit(), 0);
        KESTHADlClose();
        // The journal was not cleared in between, so it holds the failed start followed by one
        // full load and unload.
        Events again = c.events;
        again.insert(again.end(), {"load", "HAEnvPathInit", "unload"});
        EXPECT_EQ(HaLibraryEvents(), again);
    }
}

TEST(HaLibraryLoad, AMissingLibraryFailsEveryCall)
{
    HaRuns();
    // No library was installed in this test, so the load itself fails.
    EXPECT_EQ(KESTHADlInit(), -1);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "ha_dl_init.cpp:%d Failed to dlopen.\n"));
    void *function = &function;
    EXPECT_EQ(KESTHADlGetFP("HANodeRoleGet", &function), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "ha_dl_get_fp.cpp:%d Failed to KESTHADlGetFP: HANodeRoleGet.\n"));
    // The bridges hide the failed load behind their own fallback values, so the caller learns of
    // it from the log alone.
    EXPECT_EQ(KESTHADlNodeRoleGet(), 0);
    EXPECT_EQ(KESTHADlGetPartitionSize("/dev/sdb", 3), 0u);
}

TEST(HaLibraryLoad, AFunctionLookupTakesAReferenceEvenForAMissingFunction)
{
    kest::test::InstallHaLibrary({{}, {}, {}, {"HANodeRoleGet"}});
    HaRuns();
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // A null place for the result is refused before anything is loaded, so it leaves no reference
    // to close.
    EXPECT_EQ(KESTHADlGetFP("HANodeRoleGet", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(HaLibraryEvents().empty());

    // Starts as its own address, simply to be non-null, so the null seen below must have been
    // written by the call.
    void *function = &function;
    // A function the library lacks is no failure of the lookup: it answers 0 with a null pointer.
    // Callers have to check the pointer and still close.
    ASSERT_EQ(KESTHADlGetFP("HANodeRoleGet", &function), 0);
    EXPECT_EQ(function, nullptr);
    ASSERT_EQ(KESTHADlGetFP("HAGetHeartbeatIF", &function), 0);
    EXPECT_NE(function, nullptr);
    // Two lookups took two references, so the first close unloads nothing.
    KESTHADlClose();
    EXPECT_EQ(HaLibraryEvents(), (Events{"load", "HAEnvPathInit"}));
    KESTHADlClose();
    EXPECT_EQ(HaLibraryEvents(), (Events{"load", "HAEnvPathInit", "unload"}));
}

// One bridge: how a test calls it, the library function behind it, the
// call that function records, and the answers.
struct Bridge {
    // Also the key under which a test sets the answer, the text or the absence of the function.
    const char *symbol;
    // Calls the bridge with fixed arguments and widens its answer to one common type. The text is
    // set only by bridges that fill a buffer.
    std::function<long long(std::string *text)> call;
    // The journal line expected, with the arguments in it, so one that is lost or swapped on the
    // way shows.
    std::string recorded;
    // What the bridge answers when high availability is off or the function is absent. It is not
    // -1 throughout: the role and the partition size fall back to 0.
    long long fallback;
    bool writesText;
};

// Builds the table anew for each test. The closures hold copies of the helper, as they are called
// after this function has returned.
std::vector<Bridge> Bridges()
{
    // Gives the bridge a buffer of 128 bytes, the number seen in the recorded lines, and hands
    // back what it holds afterwards.
    auto buffer = [](std::string *text, const std::function<int(char *, int)> &call) {
        char name[128] = "untouched";
        int result = call(name, static_cast<int>(sizeof name));
        *text = name;
        return result;
    };
    return {
        {"HAGetHeartbeatIF",
         [=](std::string *text) {
             return buffer(text, [](char *b, int n) { return KESTHADlGetHeartbeatIF(b, n); });
         },
         "HAGetHeartbeatIF 128", -1, true},
        {"HALogMessageSend",
         [](std::string *) { return KESTHADlLogMessageSend(3, 2, "Disk full", "admin"); },
         "HALogMessageSend 3 2 Disk full admin", -1, false},
        {"HALogMessageWrite",
         [](std::string *) { return KESTHADlLogMessageWrite(1, 4, "Space created", nullptr); },
         "HALogMessageWrite 1 4 Space created (null)", -1, false},
        {"HANodeRoleGet", [](std::string *) { return KESTHADlNodeRoleGet(); }, "HANodeRoleGet", 0,
         false},
        {"KESTDrbdNameGet",
         [=](std::string *text) {
             return buffer(text,
                           [](char *b, int n) { return KESTHADlDrbdNameGet("reuse_1", b, n); });
         },
         "KESTDrbdNameGet reuse_1 128", -1, true},
        {"KESTHASpaceCreate",
         [](std::string *) { return KESTHADlSpaceCreate("/dev/md2", "reuse_1"); },
         "KESTHASpaceCreate /dev/md2 reuse_1", -1, false},
        {"KESTHASpaceDelete", [](std::string *) { return KESTHADlSpaceDelete("reuse_2"); },
         "KESTHASpaceDelete reuse_2", -1, false},
        {"KESTHASpaceExpandResize",
         [](std::string *) { return KESTHADlSpaceExpandResize("/dev/md3", "reuse_3"); },
         "KESTHASpaceExpandResize /dev/md3 reuse_3", -1, false},
        {"KESTHAGetPartitionSize",
         [](std::string *) {
             // The bridge answers an unsigned size, converted here so that it fits the table.
             return static_cast<long long>(KESTHADlGetPartitionSize("/dev/sdb", 3));
         },
         "KESTHAGetPartitionSize /dev/sdb 3", 0, false},
    };
}

TEST(HaBridges, PassTheArgumentsAndAnswerWhatTheLibraryAnswers)
{
    HaRuns();
    for (const Bridge &bridge : Bridges()) {
        SCOPED_TRACE(bridge.symbol);
        HaLibrary library;
        // 5 is none of the fallbacks, so it can only have come from the library.
        library.results[bridge.symbol] = 5;
        library.texts[bridge.symbol] = "drbd7";
        // The size comes from this table and not from the results. Partition 2 has another size,
        // so asking for the wrong partition would give 9.
        library.partitionSizes[3] = 5;
        library.partitionSizes[2] = 9;
        kest::test::InstallHaLibrary(library);
        unlink("/.sandbox/kestha/journal");
        std::string text;
        EXPECT_EQ(bridge.call(&text), 5);
        EXPECT_EQ(text, bridge.writesText ? "drbd7" : "");
        // No reference is held outside, so each bridge loads the library, makes its call and
        // unloads it again.
        EXPECT_EQ(HaLibraryEvents(), (Events{"load", "HAEnvPathInit", bridge.recorded, "unload"}));
    }
}

TEST(HaBridges, AnswerTheirOwnValueWithoutHaOrTheFunction)
{
    for (const Bridge &bridge : Bridges()) {
        SCOPED_TRACE(bridge.symbol);
        HaLibrary library;
        library.results[bridge.symbol] = 5;
        library.partitionSizes[3] = 5;
        kest::test::InstallHaLibrary(library);
        unlink("/.sandbox/kestha/journal");
        // The first round is with high availability off. The running marker left by the round
        // before has to go, since it would win.
        unlink(kRunning);
        WriteFile(kNotRunning, "");
        std::string text;
        EXPECT_EQ(bridge.call(&text), bridge.fallback);
        // On failure the caller's buffer stays as it was, not emptied.
        EXPECT_EQ(text, bridge.writesText ? "untouched" : "");
        EXPECT_TRUE(HaLibraryEvents().empty());

        // The second round has high availability on and a library that lacks just this function.
        library.missing = {bridge.symbol};
        kest::test::InstallHaLibrary(library);
        unlink(kNotRunning);
        HaRuns();
        EXPECT_EQ(bridge.call(&text), bridge.fallback);
        // The library was loaded to look for the function and unloaded again: the reference is
        // given back on this way out too.
        EXPECT_EQ(HaLibraryEvents(), (Events{"load", "HAEnvPathInit", "unload"}));
    }
}

TEST(HaBridges, AnOuterReferenceKeepsTheLibraryLoadedAcrossBridges)
{
    kest::test::InstallHaLibrary({{{"HANodeRoleGet", 3}}, {}, {}, {"KESTHAGetPartitionSize"}});
    HaRuns();
    // Holds the library, so the bridges below only raise the count from 1 to 2 and lower it again.
    ASSERT_EQ(KESTHADlInit(), 0);
    EXPECT_EQ(KESTHADlNodeRoleGet(), 3);
    // The absent function must not cost more than its own reference; one too many would unload
    // here, and the journal would show it.
    EXPECT_EQ(KESTHADlGetPartitionSize("/dev/sdc", 2), 0u);
    EXPECT_EQ(KESTHADlNodeRoleGet(), 3);
    EXPECT_EQ(HaLibraryEvents(),
              (Events{"load", "HAEnvPathInit", "HANodeRoleGet", "HANodeRoleGet"}));
    KESTHADlClose();
    EXPECT_EQ(HaLibraryEvents().back(), "unload");
}

TEST(HaBridges, AStorageHandlerCallsAtRaisedPriorityAndGetsItsOwnBack)
{
    kest::test::InstallHaLibrary({{{"HANodeRoleGet", 2}}, {}, {}, {"KESTHAGetPartitionSize"}});
    HaRuns();
    // Values unlike those of a raised call, so a priority that was not put back would be seen.
    ASSERT_EQ(KESTHASetPriority(5, kBestEffort4), 0);
    struct Case {
        const char *name;
        int nice;  // inside the call
        int ioprio;
    } cases[] = {
        {"storagehandler.cgi", -15, kRealTime0},
        {"poolhandler.cgi", -15, kRealTime0},
        {"smbd", 5, kBestEffort4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/.sandbox/kestha/journal");
        ProcessName name(c.name);
        EXPECT_EQ(KESTHADlNodeRoleGet(), 2);
        auto journal = kest::test::HaLibraryJournal();
        // Load, start, call and unload, which puts the call at index 2 with the priorities it ran
        // at.
        ASSERT_EQ(journal.size(), 4u);
        EXPECT_EQ(journal[2].what, "HANodeRoleGet");
        // The raise hangs on the process name: the handlers run the call at -15, while smbd keeps
        // its own 5.
        EXPECT_EQ(journal[2].nice, c.nice);
        EXPECT_EQ(journal[2].ioprio, c.ioprio);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 5);
        EXPECT_EQ(Ioprio(), kBestEffort4);

        // Without the function the priorities go back all the same.
        EXPECT_EQ(KESTHADlGetPartitionSize("/dev/sdb", 3), 0u);
        // This call ends early, for want of the function, and has to restore the priorities on
        // that way as well.
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 5);
        EXPECT_EQ(Ioprio(), kBestEffort4);
    }
}

TEST(HaBridges, AStorageHandlerThatCannotRaiseItsPriorityStillCalls)
{
    kest::test::InstallHaLibrary({{{"HANodeRoleGet", 2}}, {}, {}, {}});
    HaRuns();
    ASSERT_EQ(KESTHASetPriority(5, kBestEffort4), 0);
    // Dropped rights would hinder the tests that follow, so they are given up in a child only.
    pid_t child = fork();
    if (child == 0) {
        ProcessName name("storagehandler.cgi");
        // Without the right to raise priorities.
        if (!kest::test::DropEffectiveCapabilities({CAP_SYS_NICE, CAP_SYS_ADMIN})) {
            _exit(2);
        }
        bool called = KESTHADlNodeRoleGet() == 2;
        // Even a raise that failed must leave the child with its own values afterwards.
        _exit(!called ? 3 : getpriority(PRIO_PROCESS, 0) != 5 || Ioprio() != kBestEffort4 ? 4 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: rights kept, 3: not called, 4: priority changed";
    // The journal is a file, so the parent can read what the child's call recorded.
    auto journal = kest::test::HaLibraryJournal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[2].what, "HANodeRoleGet");
    // 5 and not -15: the raise was refused, and the call went ahead at the priority it had.
    EXPECT_EQ(journal[2].nice, 5);
    EXPECT_EQ(journal[2].ioprio, kBestEffort4);
}

}  // namespace
