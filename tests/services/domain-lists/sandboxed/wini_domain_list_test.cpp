// The domain's user and group lists: the detached fetch and its pid file,
// the listing commands of each membership, the list files a failed fetch
// keeps, the SQLite databases and their case-insensitive lookup, and the
// freshness tests.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <glob.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "account_lookups.h"
#include "services/sandboxed/domain_appliance.h"
#include "kest_user.h"
#include "plat_sync_sim.h"
#include "qlib_err.h"
#include "qlib_proc.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/stand-ins/standin_calls.h"
#include "support/harness/syslog_capture.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace kest::test {

namespace {

using Lines = std::vector<std::string>;

// Tests append further settings such as "password server=" to this text, so it has to end in a
// newline and keep [global] as its last section.
const std::string kAdsMember = "[global]\n\tworkgroup=CORP\n\trealm=CORP.EXAMPLE\n\tsecurity=ads\n";
// A domain's name is appended to form its list file: kUserList + "SUB" is
// "/usr/kest/etc/private/domain_user.SUB". The trailing dot sets these files apart from the marker
// "domain_user" itself.
const std::string kUserList = "/usr/kest/etc/private/domain_user.";
const std::string kGroupList = "/usr/kest/etc/private/domain_group.";

// The rows of a query, "|" between the columns.
Lines Rows(const std::string &database, const std::string &sql)
{
    // Opening read-only without the create flag matters: a missing database is not made by looking
    // at it, so later Exists() checks still hold. A missing database, a failing query and an empty
    // table all give no rows.
    sqlite3 *db = nullptr;
    Lines rows;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void *out, int n, char **values, char **) {
                // The lambda captures nothing, because sqlite3_exec takes a plain function
                // pointer; the result vector comes in through the void pointer instead.
                std::string row;
                for (int i = 0; i < n; ++i) {
                    // SQLite hands an SQL NULL over as a null pointer, which a std::string cannot
                    // be built from, so it is spelled out. Two columns 1 and CORP\bob become
                    // "1|CORP\bob".
                    row += std::string(i == 0 ? "" : "|") +
                           (values[i] != nullptr ? values[i] : "NULL");
                }
                static_cast<Lines *>(out)->push_back(row);
                // Anything but 0 would make sqlite3_exec stop after this row.
                return 0;
            },
            &rows, nullptr);
    }
    // SQLite usually allocates a handle even when opening fails, so it is closed in both cases;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return rows;
}

// Ordering by name makes the result independent of the order of creation. A table sorts just
// before its index, as "CORP" is a prefix of "CORP_Index".
Lines Schema(const std::string &database)
{
    return Rows(database, "SELECT type, name FROM sqlite_master ORDER BY name");
}

// The listing commands among the calls, without the tools' paths.
Lines Listings(const Lines &calls)
{
    Lines listings;
    for (const std::string &call : calls) {
        for (const char *form : {"/usr/kest/bin/net ads user", "/usr/kest/bin/net ads group",
                                 "/usr/kest/bin/net rpc user", "/usr/kest/bin/net rpc group"}) {
            // rfind() with position 0 is a prefix test. None of the four forms is a prefix of
            // another, so a call is listed at most once, and "net rpc group list global local" is
            // caught by its shorter form.
            if (call.rfind(form, 0) == 0) {
                listings.push_back(call.substr(strlen("/usr/kest/bin/")));
            }
        }
    }
    return listings;
}

// Gives the tests a joined Active Directory domain CORP and one trusted domain SUB, with the
// domain list already written. SUB has one user and one group here; CORP's own names come with the
// base fixture. Tests then either detach a fetch through the refresh calls or run it in this
// process through Fetch().
class DomainLists : public DomainAppliance {
protected:
    void SetUp() override
    {
        // The base goes first, since the next lines overwrite its smb.conf and change its domain.
        DomainAppliance::SetUp();
        WriteFile(kSmbConf, kAdsMember + "\tpassword server=10.0.0.5\n");
        domain.trusted = {{"SUB", "sub.corp.example", "S-1-5-21-9", {"carol"}, {"Sub Users"}}};
        // A change to the domain is followed by InstallTools() throughout these tests, before the
        // tools run again.
        InstallTools();
        // A fatal failure in SetUp() keeps the test body from running, so the tests may count on
        // both names being listed, the joined domain first.
        ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
        ASSERT_EQ(ReadFile("/usr/kest/etc/private/domain_list"), "CORP\nSUB\n");
    }

    // The fetch in this process, as the detached one runs it.
    int Fetch(int kind, const Lines &names = {"CORP", "SUB"})
    {
        // The list is handed on by address, so the free at the end uses whatever pointer the calls
        // left in it. The result is saved first, as the list must outlive the fetch.
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        for (const std::string &name : names) {
            QLIBCSzListPush(&list, name.c_str());
        }
        int rc = WINIGetDomainUGEx(kind, &list);
        QLIBCSzListFree(list);
        return rc;
    }
};

TEST_F(DomainLists, ARefreshDetachesAFetchOfEveryDomain)
{
    // Slow enough for the pid file to be seen.
    domain.failures = {{"net ads user -S sub.corp.example -P", -1, 0, "", 1000}};
    InstallTools();
    // The argument 1 forces the fetch whatever the age of the lists. A result of 0 says that it
    // was started, not that it is done.
    ASSERT_EQ(WINIDomainUserListRefresh(1), 0);
    EXPECT_TRUE(SyslogLike(LOG_INFO, "wini_domain_ug_update.cpp:%d domain user starts building."));
    // The file may be seen made but not yet written.
    int pid = 0;
    // The lambda stores what it reads in pid, which the checks below go on using. Values up to 1
    // count as not yet written and keep the wait going.
    ASSERT_TRUE(
        WaitFor([&pid] { return (pid = QLIBCProcPidFileRead("/tmp/domain_user.pid")) > 1; }));
    EXPECT_NE(pid, getpid());
    // It writes its pid file first, then leads a group of its own.
    EXPECT_TRUE(WaitFor([pid] { return getpgid(pid) == pid; }))
        << "the fetch leads its own process group";
    // The pid file going away marks the end of the fetch. The checks of lists and database must
    // stay below this wait, or they could look before the results are in place.
    ASSERT_TRUE(WaitFor([] { return !Exists("/tmp/domain_user.pid"); }));

    // The domains are fetched side by side.
    Lines listings = Listings(StandInCalls());
    // Fetches that run side by side log their calls in no fixed order, so the calls are sorted
    // before they are compared.
    std::sort(listings.begin(), listings.end());
    EXPECT_EQ(listings,
              (Lines{"net ads user -S 10.0.0.5 -P", "net ads user -S sub.corp.example -P"}));
    EXPECT_EQ(Schema(WINI_DOMAIN_USER_DB),
              (Lines{"table|CORP", "index|CORP_Index", "table|SUB", "index|SUB_Index"}));
    // Ids count from 1 in the order of the list file, and the stored name carries its domain in
    // front.
    EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT Id, Name FROM CORP"),
              (Lines{"1|CORP\\Alice", "2|CORP\\bob"}));
    EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT Name FROM SUB"), Lines{"SUB\\carol"});
    EXPECT_EQ(ReadFile(kUserList + "SUB"), "SUB\\carol\r\n");
    // The database is built under a name ending in the fetch's process id; that working file must
    // be gone once the fetch has ended.
    EXPECT_FALSE(Exists(std::string(WINI_DOMAIN_USER_DB) + "." + std::to_string(pid)));
    EXPECT_EQ(WINIIsListStale("/usr/kest/etc/private/domain_user"), 0)
        << "the fetch's time is kept";

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(WINI_DOMAIN_USER_DB, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Domain and user both match in either case, and the stored spelling comes back: "corp\ALICE"
    // gives "CORP\Alice". A user of another domain, a name without a domain and an unknown domain
    // are plain misses. The quoted name would match every row if it were pasted into the SQL text,
    // so a miss shows it is taken as a value.
    const struct {
        const char *name;
        int found;
        const char *stored;
    } cases[] = {
        {"corp\\ALICE", 1, "CORP\\Alice"},
        {"CORP\\Bob", 1, "CORP\\bob"},
        {"sub\\Carol", 1, "SUB\\carol"},
        {"CORP\\carol", 0, ""},
        {"alice", 0, ""},
        {"NONE\\alice", 0, ""},
        {"CORP\\x' OR '1'='1", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh buffer for each case, so that a miss cannot show the name found before it.
        char stored[64] = "";
        EXPECT_EQ(WINIDbCheckDomainUserExist(db, c.name, stored, sizeof stored), c.found);
        EXPECT_STREQ(stored, c.stored);
    }
    // Six bytes hold "CORP\" and the closing NUL. The user still counts as found, so a caller with
    // a small buffer gets 1 together with a shortened name.
    char stored[6];
    EXPECT_EQ(WINIDbCheckDomainUserExist(db, "corp\\alice", stored, sizeof stored), 1);
    EXPECT_STREQ(stored, "CORP\\");
    EXPECT_EQ(WINIDbCheckDomainUserExist(db, "CORP\\carol", stored, sizeof stored), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_USER_NOT_FOUND);
    // A missing handle or a buffer of size 0 is an error, -1, and is kept apart from 0 for a user
    // who does not exist.
    EXPECT_EQ(WINIDbCheckDomainUserExist(nullptr, "CORP\\bob", stored, sizeof stored), -1);
    EXPECT_EQ(WINIDbCheckDomainUserExist(db, "CORP\\bob", stored, 0), -1);
    sqlite3_close(db);

    // The account code finds the stored form through its seam.
    char real[64] = "";
    ASSERT_EQ(USERGetRealUsername("corp\\ALICE", real, sizeof real), 0);
    EXPECT_STREQ(real, "CORP\\Alice");
}

TEST_F(DomainLists, ARunningFetchBlocksAnotherEvenWhenItsProcessIsGone)
{
    // Root's own pid file blocks by being there; the process it names is not looked for. The two
    // refresh calls answer 0 all the same, while the fetch itself answers -1.
    WriteFile("/tmp/domain_group.pid", "999999\n");
    // GONE is not in the domain list, so a refresh that went ahead would remove this file. That it
    // survives shows the refresh stopped before its clean-up.
    WriteFile(kGroupList + "GONE", "GONE\\x\r\n");
    EXPECT_EQ(WINIDomainGroupListRefresh(1), 0);
    EXPECT_EQ(WINIDomainUGUpdate(WINI_DOMAIN_GROUP, "SUB"), 0);
    EXPECT_FALSE(
        SyslogLike(LOG_INFO, "wini_domain_ug_update.cpp:%d domain group starts building."));
    EXPECT_TRUE(Exists(kGroupList + "GONE"));
    EXPECT_EQ(Fetch(WINI_DOMAIN_GROUP), -1);
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "wini_get_domain_ug_ex.cpp:%d Other process are updating the domain user/group."));
    // The blocked fetch must not remove or rewrite the file it ran into, or the next one would
    // start beside the running fetch.
    EXPECT_EQ(ReadFile("/tmp/domain_group.pid"), "999999\n");
}

// What stands beside a name as "<name>.XXXXXX": what the name's new file put
// aside.
Lines PutAsideBeside(const std::string &name)
{
    // The struct is zeroed so that globfree() has a defined state to work on even when nothing
    // matched.
    glob_t found = {};
    Lines paths;
    // Six question marks match exactly six characters, the length of the random ending. No match
    // makes glob() return non-zero and leaves the list empty.
    if (glob((name + ".??????").c_str(), 0, nullptr, &found) == 0) {
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    }
    globfree(&found);
    return paths;
}

TEST_F(DomainLists, APidFileRootDidNotLeaveIsPutAsideAndBlocksNoFetch)
{
    const std::string pidFile = "/tmp/domain_group.pid";
    // The plant functions are plain function pointers, so the lambdas capture nothing and spell
    // the paths out. An ASSERT_ inside one leaves the lambda, not the test.
    const struct {
        const char *what;
        void (*plant)();
        bool kept;  // someone else's, kept for them under a name of its own
    } cases[] = {
        {"another user's file",
         [] {
             // The content is the same as in the blocking test above; the owner alone makes the
             // difference here. Giving the file away with chown() needs root.
             WriteFile("/tmp/domain_group.pid", "999999\n");
             ASSERT_EQ(chown("/tmp/domain_group.pid", 65534, 65534), 0);
         },
         true},
        {"a link to root's pid file",
         [] {
             WriteFile("/tmp/other.pid", "999999\n");
             // The target is a genuine root file with a pid in it, so a check that followed the
             // link would take a fetch to be running.
             ASSERT_EQ(symlink("/tmp/other.pid", "/tmp/domain_group.pid"), 0);
         },
         true},
        // A second name could be any daemon's pid file: root's name of it goes.
        {"a second name of root's pid file",
         [] {
             WriteFile("/tmp/other.pid", "999999\n");
             // The file now has two names and still belongs to root, so neither owner nor type
             // tells it from a real pid file; the number of links does.
             ASSERT_EQ(link("/tmp/other.pid", "/tmp/domain_group.pid"), 0);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The count of put-aside files below is right only if none are left from an earlier case,
        // so the name is cleared before planting.
        kest::test::ClearName(pidFile);
        c.plant();
        EXPECT_EQ(Fetch(WINI_DOMAIN_GROUP), 0);
        // The fetch's own pid file took the name, and went with the fetch.
        Lines aside = PutAsideBeside(pidFile);
        // Foreign files and links leave exactly one put-aside file, the second hard link none,
        // because its content lives on under the other name.
        ASSERT_EQ(aside.size(), c.kept ? 1u : 0u) << "put aside";
        for (const std::string &path : aside) {
            EXPECT_EQ(ReadFile(path), "999999\n");
        }
        EXPECT_FALSE(Exists(pidFile));
        EXPECT_EQ(Rows(WINI_DOMAIN_GROUP_DB, "SELECT count(*) FROM CORP"), Lines{"2"});

        // A refresh starts its fetch too.
        kest::test::ClearName(pidFile);
        // The first fetch used up the planted file, so it is laid again to take the detached way
        // through the same check.
        c.plant();
        ASSERT_EQ(WINIDomainUGUpdate(WINI_DOMAIN_GROUP, "SUB"), 0);
        // The name has to be free twice over: the planted file is moved off and the fetch's own
        // pid file is removed at its end. Only then may the next case plant.
        ASSERT_TRUE(WaitFor([&] { return !Exists(pidFile); }));
    }
    EXPECT_TRUE(SyslogLike(LOG_INFO, "wini_domain_ug_update.cpp:%d domain group starts building."));
    EXPECT_TRUE(
        SyslogLike(LOG_ERR,
                   "shared_install.cpp:%d [/tmp/domain_group.pid] is not root's own file (owner "
                   "65534, mode 0644): put aside as [/tmp/domain_group.pid.%s]"));
    // Neither the link nor the second name may lead to a change of the file behind it.
    EXPECT_EQ(ReadFile("/tmp/other.pid"), "999999\n");
}

TEST_F(DomainLists, ARefreshRemovesOnlyTheListsOfDomainsNoLongerListed)
{
    // This name begins with "domain_group" but has no dot after it, so a clean-up matching too
    // short a prefix would delete it.
    WriteFile("/usr/kest/etc/private/domain_group_member", "kept\n");
    // Three kinds of list files are laid: GONE is not in the domain list and goes, SUB is listed
    // and stays, and the "tmp." file is a leftover of a fetch that never finished and goes too.
    WriteFile(kGroupList + "GONE", "GONE\\x\r\n");
    WriteFile(kGroupList + "SUB", "SUB\\old\r\n");
    WriteFile(kGroupList + "tmp.CORP.12345", "left over\r\n");
    // The fetch's own list files stay as they are.
    domain.failures = {{"net ads group"}};
    InstallTools();
    ASSERT_EQ(WINIDomainUGUpdate(WINI_DOMAIN_GROUP, nullptr), 0);
    // There is no wait before these checks: the refresh removes the files itself, before it
    // returns, and leaves just the listing to the detached fetch.
    EXPECT_FALSE(Exists(kGroupList + "GONE"));
    EXPECT_FALSE(Exists(kGroupList + "tmp.CORP.12345"));
    EXPECT_EQ(ReadFile("/usr/kest/etc/private/domain_group_member"), "kept\n");
    // Waiting for the database first is what makes the second wait mean something. The pid file is
    // also absent before the fetch has written it, so that wait alone could end too early.
    ASSERT_TRUE(WaitFor([] { return Exists(WINI_DOMAIN_GROUP_DB); }));
    ASSERT_TRUE(WaitFor([] { return !Exists("/tmp/domain_group.pid"); }));
    EXPECT_EQ(ReadFile(kGroupList + "SUB"), "SUB\\old\r\n");
    EXPECT_EQ(ReadFile(kGroupList + "CORP"), "");
    // The database is built from the list files, so a kept list gives its old names again even
    // though the listing failed.
    EXPECT_EQ(Rows(WINI_DOMAIN_GROUP_DB, "SELECT Name FROM SUB"), Lines{"SUB\\old"});
}

TEST_F(DomainLists, AFetchThatCannotReadTheWorkgroupLeavesNoPidFile)
{
    // Without smb.conf the joined workgroup cannot be read, and the fetch gives up before it runs
    // a listing command.
    unlink(kSmbConf);
    EXPECT_EQ(Fetch(WINI_DOMAIN_USER), -1);
    // A pid file left behind here would block the fetches after it, since its presence alone
    // counts.
    EXPECT_FALSE(Exists("/tmp/domain_user.pid"));
    EXPECT_EQ(Listings(StandInCalls()), Lines{});
}

TEST_F(DomainLists, FiveFailuresKeepTheOldList)
{
    // SUB fails every time, OTHER answers with no names.
    domain.trusted.push_back({"OTHER", "other.example", "S-1-5-21-8", {}, {}});
    domain.failures = {{"net ads user -S sub.corp.example -P"}};
    InstallTools();
    // The domain list is renewed because OTHER was added after SetUp() wrote it, and the database
    // gets a table for each listed domain.
    ASSERT_EQ(WINITrustDomainInfoUpdate(), 0);
    ASSERT_EQ(ReadFile("/usr/kest/etc/private/domain_list"), "CORP\nSUB\nOTHER\n");
    WriteFile(kUserList + "SUB", "SUB\\old\r\n");
    // The fetch succeeds as a whole although two of its three domains gave nothing; each falls
    // back on its own list.
    ASSERT_EQ(Fetch(WINI_DOMAIN_USER, {"CORP", "SUB", "OTHER"}), 0);
    Lines listings = Listings(StandInCalls());
    EXPECT_EQ(std::count(listings.begin(), listings.end(), "net ads user -S sub.corp.example -P"),
              5);
    // An answer without names is retried like a failure, so OTHER is asked five times as well.
    EXPECT_EQ(std::count(listings.begin(), listings.end(), "net ads user -S other.example -P"), 5);
    EXPECT_EQ(ReadFile(kUserList + "SUB"), "SUB\\old\r\n");
    EXPECT_EQ(ReadFile(kUserList + "OTHER"), "") << "a domain without a list gets an empty one";
    EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT Name FROM SUB"), Lines{"SUB\\old"});
    // An empty list still makes a table, so a lookup in OTHER finds no row rather than no table.
    EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT count(*) FROM OTHER"), Lines{"0"});
    EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT Name FROM CORP"),
              (Lines{"CORP\\Alice", "CORP\\bob"}));
    EXPECT_TRUE(SyslogLike(
        LOG_ERR, "wini_get_domain_ug_ex.cpp:%d get domain user or group fail, get empty list"));
    EXPECT_FALSE(Exists("/tmp/domain_user.pid"));
}

TEST_F(DomainLists, AListOrDatabaseNotOnTheMediumKeepsOrFailsTheOldOne)
{
    // A fetched list that cannot be synced does not take the old one's
    // place, nor does the database built of it.
    WriteFile(kUserList + "CORP", "CORP\\old\r\n");
    WriteFile(kUserList + "SUB", "SUB\\old\r\n");
    ASSERT_EQ(kest::syncsim::FailSyncs(kUserList + "CORP", EIO, kest::syncsim::SyncScope::kFiles),
              0);
    EXPECT_EQ(Fetch(WINI_DOMAIN_USER), -1);
    // An error of 0 lifts the simulated failure again. It is lifted before the files are read, so
    // it cannot reach into the next step.
    ASSERT_EQ(kest::syncsim::FailSyncs(kUserList + "CORP", 0), 0);
    EXPECT_EQ(ReadFile(kUserList + "CORP"), "CORP\\old\r\n");
    // SUB was not the list that failed, yet its old list stays too: one list that cannot be synced
    // holds back the whole set.
    EXPECT_EQ(ReadFile(kUserList + "SUB"), "SUB\\old\r\n");
    EXPECT_TRUE(SyslogLike(LOG_ERR,
                           "wini_get_domain_ug_ex.cpp:%d fsync "
                           "/usr/kest/etc/private/domain_user.tmp.CORP.%d failed"));
    EXPECT_FALSE(Exists(WINI_DOMAIN_USER_DB));

    // In place, but their names may not survive a power cut: the fetch fails.
    ASSERT_EQ(kest::syncsim::FailSyncs(kPrivate, EIO, kest::syncsim::SyncScope::kFolders), 0);
    EXPECT_EQ(Fetch(WINI_DOMAIN_USER), -1);
    ASSERT_EQ(kest::syncsim::FailSyncs(kPrivate, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
    EXPECT_EQ(ReadFile(kUserList + "SUB"), "SUB\\carol\r\n");
    EXPECT_TRUE(
        SyslogLike(LOG_ERR, std::string("wini_build_domain_db.cpp:%d fsync the folder of ") +
                                WINI_DOMAIN_USER_DB + " failed"));

    // With the failure lifted the same fetch goes through, which also shows that the two failed
    // ones left no blocking pid file.
    ASSERT_EQ(Fetch(WINI_DOMAIN_USER), 0);
    EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT Name FROM SUB"), Lines{"SUB\\carol"});
}

TEST_F(DomainLists, EachMembershipListsItsOwnWay)
{
    const struct {
        const char *name;
        std::string smbConf;
        const char *smbInfo;
        const char *stored;
        const char *pdc;
        const char *kdc;
        int kind;
        Lines listings;
    } cases[] = {
        {"Active Directory",
         kAdsMember + "\tpassword server=10.0.0.5:389,*,dc1.corp.example\n",
         "no",
         "",
         nullptr,
         nullptr,
         WINI_DOMAIN_GROUP,
         {"net ads group -S 10.0.0.5 -P"}},
        {"the stored account first",
         kAdsMember + "\tpassword server=10.0.0.5\n",
         "no",
         "CORP\\admin%Pa55-w0rd!",
         nullptr,
         nullptr,
         WINI_DOMAIN_USER,
         {"net ads user -S 10.0.0.5 -U admin"}},
        {"a stored account that fails",
         kAdsMember + "\tpassword server=10.0.0.5\n",
         "no",
         "CORP\\reader%no",
         nullptr,
         nullptr,
         WINI_DOMAIN_USER,
         {"net ads user -S 10.0.0.5 -U reader", "net ads user -S 10.0.0.5 -P"}},
        {"the KDCs without a password server",
         kAdsMember,
         "no",
         "",
         nullptr,
         "10.0.0.77:389\n10.0.0.5:389\n",
         WINI_DOMAIN_USER,
         {"net ads user -S 10.0.0.77 -P", "net ads user -S 10.0.0.5 -P"}},
        {"no server at all",
         kAdsMember,
         "no",
         "",
         nullptr,
         nullptr,
         WINI_DOMAIN_USER,
         {"net ads user -P"}},
        {"NT4 enumeration",
         kAdsMember,
         "yes",
         "",
         nullptr,
         nullptr,
         WINI_DOMAIN_GROUP,
         {"net rpc group list global local -P -S CORP.EXAMPLE"}},
        {"NT4 through the primary controller",
         "[global]\n\tworkgroup=CORP\n\tsecurity=domain\n\tpassword server=*\n",
         "no",
         "",
         "10.0.0.5:139\n",
         nullptr,
         WINI_DOMAIN_GROUP,
         {"net rpc group list global local -S 10.0.0.5 -P"}},
        {"NT4 with its controllers",
         "[global]\n\tworkgroup=CORP\n\tsecurity=domain\n\tpassword server=10.0.0.5\n",
         "no",
         "",
         "10.0.0.9\n",
         nullptr,
         WINI_DOMAIN_GROUP,
         {"net rpc group -S 10.0.0.5 -P"}},
    };
    // The list is cut down to CORP because the build fails for a listed domain without a list
    // file, and just CORP is fetched here.
    WriteFile("/usr/kest/etc/private/domain_list", "CORP\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kSmbConf, c.smbConf);
        WriteFile("/usr/kest/etc/smbinfo.conf",
                  std::string("[global]\n    enable nt4 enum=") + c.smbInfo + "\n");
        domain.storedAccount = c.stored;
        InstallTools();
        // Address files of an earlier case would offer servers this case does not have, so both
        // are removed before they are written anew.
        unlink("/usr/kest/etc/private/pdc_ip");
        unlink("/usr/kest/etc/private/kdc_ip");
        if (c.pdc != nullptr) {
            WriteFile("/usr/kest/etc/private/pdc_ip", c.pdc);
        }
        if (c.kdc != nullptr) {
            WriteFile("/usr/kest/etc/private/kdc_ip", c.kdc);
        }
        // Only the calls made inside the lambda are compared; the fetch's own result is checked
        // within it.
        EXPECT_EQ(Listings(StandInCallsDuring([&] { EXPECT_EQ(Fetch(c.kind, {"CORP"}), 0); })),
                  c.listings);
        std::string list = (c.kind == WINI_DOMAIN_USER ? kUserList : kGroupList) + "CORP";
        EXPECT_NE(ReadFile(list), "") << "the last listing answered";
    }
    // Input is fed to the tools just for commands with "-U": the password travels that way, and
    // the command line carries the user's name alone.
    for (const ToolInput &input : DomainToolInputs()) {
        EXPECT_NE(input.command.find(" -U "), std::string::npos);
    }
    EXPECT_EQ(PlacesHolding("Pa55-w0rd!"), Lines{});
}

TEST_F(DomainLists, TheBuildDropsTwoCharactersOfEveryLine)
{
    std::string many;
    Lines manyRows;
    // 205 names are two full hundreds and a rest of five, so both the change from one batch to the
    // next and an unfilled last batch are covered.
    for (int i = 0; i < 205; ++i) {
        many += "CORP\\u" + std::to_string(i) + "\r\n";
        manyRows.push_back("CORP\\u" + std::to_string(i));
    }
    // The two characters are meant to be the line's CR and LF, but they go whatever they are:
    // "CORP\last" without a line end becomes "CORP\la", and "x" with a bare LF becomes an empty
    // name. A line holding nothing but LF makes no row, while a lone "z" makes an empty one. The
    // explicit length 20 is needed because a std::string built from the literal alone would end at
    // the NUL.
    const struct {
        std::string list;
        Lines rows;
    } cases[] = {
        {"CORP\\Alice\r\nCORP\\bob\r\n", {"CORP\\Alice", "CORP\\bob"}},
        // A name ends at a NUL; rows beyond a hundred keep their order.
        {std::string("CORP\\nu\0ll\r\nCORP\\b\r\n", 20), {"CORP\\nu", "CORP\\b"}},
        {many, manyRows},
        {"x\n", {""}},
        {"\n\nCORP\\a \n", {"CORP\\a"}},
        {"CORP\\last", {"CORP\\la"}},
        {"z", {""}},
        {"CORP\\O'Brien\r\n", {"CORP\\O'Brien"}},
        {"", {}},
    };
    WriteFile("/usr/kest/etc/private/domain_list", "CORP\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        WriteFile(kUserList + "CORP", c.list);
        // Each build starts from an empty database, as no row of the case before may show up.
        ASSERT_EQ(WINIBuildDomainDB(WINI_DOMAIN_USER), 0);
        EXPECT_EQ(Rows(WINI_DOMAIN_USER_DB, "SELECT Name FROM CORP"), c.rows);
    }
    // A listed domain without a list fails the build; the database stays.
    WriteFile("/usr/kest/etc/private/domain_list", "CORP\nNOLIST\n");
    EXPECT_EQ(WINIBuildDomainDB(WINI_DOMAIN_USER), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    // The table and index are those of the last good build; the failed one was made beside them
    // and never took their place.
    EXPECT_EQ(Schema(WINI_DOMAIN_USER_DB), (Lines{"table|CORP", "index|CORP_Index"}));
    EXPECT_EQ(WINIBuildDomainDB(2), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    Lines left;
    // The build ran in this process, so its working file ends in this pid. SQLite keeps a
    // "-journal" file beside a database it writes, and a failed build has to clear both.
    for (const std::string &name :
         {std::string(".db.domain_user.") + std::to_string(getpid()),
          std::string(".db.domain_user.") + std::to_string(getpid()) + "-journal"}) {
        if (Exists(std::string(kPrivate) + "/" + name)) {
            left.push_back(name);
        }
    }
    EXPECT_EQ(left, Lines{});
}

TEST_F(DomainLists, ListsAreStaleAfterThreeHundredSeconds)
{
    const time_t now = 1700000000;
    // The clock is set by hand so that 300 and 301 seconds are exact and do not depend on how fast
    // the test runs.
    SetNow(now);
    const std::string marker = "/usr/kest/etc/private/domain_user";
    // The limit itself is still fresh: 300 gives 0 and 301 gives 1. A marker from the future, age
    // -5, is stale, so a clock set back cannot keep an old list in use.
    const struct {
        long age;
        int stale;
    } cases[] = {{0, 0}, {300, 0}, {301, 1}, {-5, 1}};
    WriteFile(marker, "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.age);
        struct utimbuf times = {now - c.age, now - c.age};
        ASSERT_EQ(utime(marker.c_str(), &times), 0);
        EXPECT_EQ(WINIIsListStale(marker.c_str()), c.stale);
    }
    // A marker that is missing or not named counts as stale, so a first refresh fetches.
    EXPECT_EQ(WINIIsListStale("/usr/kest/etc/private/none"), 1);
    EXPECT_EQ(WINIIsListStale(nullptr), 1);

    // A fresh list starts no fetch unless forced.
    struct utimbuf fresh = {now, now};
    ASSERT_EQ(utime(marker.c_str(), &fresh), 0);
    // GONE is not a listed domain and serves as the witness: a refresh that did any work would
    // have removed it.
    WriteFile(kUserList + "GONE", "");
    ASSERT_EQ(WINIDomainUserListRefresh(0), 0);
    EXPECT_TRUE(Exists(kUserList + "GONE"));
    WriteFile("/etc.defaults/kestinfo.conf", "supporttrustdomain=\"no\"\n");
    // The model's setting is stronger than the force flag, so even a forced refresh is refused.
    EXPECT_EQ(WINIDomainUserListRefresh(1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_PERMITTED);
}

TEST_F(DomainLists, TheAccountCachesExpireAfterThreeHundredSeconds)
{
    const time_t now = 1700000000;
    SetNow(now);
    QLIBBDB *db = QLIBCBdbOpen("/tmp/.db.user.test", 0x42, 0);
    ASSERT_NE(db, nullptr);
    // A cache without a time record is treated as expired, not as an error.
    EXPECT_EQ(WINIBdbIsNeedToRebuild(db), 1) << "no record";
    const struct {
        long age;
        int rebuild;
    } cases[] = {{0, 0}, {300, 0}, {301, 1}, {-1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.age);
        // The record is a raw 32-bit count of seconds, so the stamp has to be exactly four bytes
        // wide.
        int32_t stamp = static_cast<int32_t>(now - c.age);
        // 17 is the length of the key without its closing NUL, which is not part of the stored
        // key.
        ASSERT_EQ(QLIBCBdbSet(db, "#KEST@EXPIRE@TIME", 17, &stamp, sizeof stamp), 0);
        EXPECT_EQ(WINIBdbIsNeedToRebuild(db), c.rebuild);
        // The account code's own entry must give the same answer as the library for the same
        // record.
        EXPECT_EQ(shares::services::WINIBdbIsNeedToRebuild(db), c.rebuild);
    }
    void *value = nullptr;
    ASSERT_EQ(WINIBdbExpireTimeGet(db, &value), 0);
    int32_t stamp;
    // The value comes back as plain bytes, so it is copied into an int32_t instead of being read
    // through a cast pointer.
    memcpy(&stamp, value, sizeof stamp);
    // The last case had the age -1, and its stamp now + 1 is what is still stored.
    EXPECT_EQ(stamp, static_cast<int32_t>(now + 1));
    QLIBCBdbFree(value);
    // Two bytes cannot hold the stamp. Such a record leads to a rebuild, like one that is missing.
    const char shortValue[] = {1, 2};
    ASSERT_EQ(QLIBCBdbSet(db, "#KEST@EXPIRE@TIME", 17, shortValue, sizeof shortValue), 0);
    EXPECT_EQ(WINIBdbIsNeedToRebuild(db), 1);
    // No handle gives 0, not 1: a caller that looks at the result alone does not rebuild, and just
    // the error code tells the difference.
    EXPECT_EQ(WINIBdbIsNeedToRebuild(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    QLIBCBdbClose(db);
}

}  // namespace

}  // namespace kest::test
