// Whether a path lies in a user's home, whose and where it is reached; and
// whether home folders are on for a kind of user.

#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "kest_service_home.h"
#include "qlib_err.h"
#include "service_appliance.h"
#include "service_share_lookups.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::WriteAccounts;
using kest::test::WriteFile;
using kest::test::WriteSmbConf;
using kest::test::WriteSettings;

namespace {

constexpr const char *kSettings = "/etc/kestinfo.conf";

void WriteHomesShare(const std::string &path)
{
    WriteSmbConf("[homes]\n\tpath=" + path + "\n");
}

// Home folders on for every kind, the link at the homes share.
void HomesOn()
{
    // The mkdir result is ignored because the folder may already exist. An old link has to go
    // first, since symlink fails on an existing name, but its target need not exist.
    WriteSettings(
        kSettings,
        {{"userHomeEnable", "yes"}, {"enableduserhome", "yes"}, {"enableluserhome", "yes"}});
    mkdir("/var/services", 0755);
    unlink(KEST_HOMES_LINK);
    ASSERT_EQ(symlink("/volume1/homes", KEST_HOMES_LINK), 0);
}

// The defaults describe a call that returns 0 and gives no record, so a bare {} in a case table
// means just that. Fields left off the end of an entry are expected to be 0, enabled and expired
// among them.
struct Answer {
    int result = 0;
    bool record = false;
    int kind = 0;
    std::string user;
    std::string home;
    int enabled = 0;
    int expired = 0;
};

// Starts with a null record each time and copies the strings out before freeing it, so the answer
// outlives the block.
Answer Check(const char *path, int checkShare, int checkUser)
{
    KEST_HOME_CHECK_RESULT *result = nullptr;
    Answer answer;
    answer.result = KESTServiceHomePathCheck(path, checkShare, checkUser, &result);
    if (result != nullptr) {
        answer.record = true;
        answer.kind = result->home_kind;
        answer.user = result->user_name;
        answer.home = result->home_path;
        answer.enabled = result->home_enabled;
        answer.expired = result->expired;
        EXPECT_EQ(result->check_share, checkShare);
        EXPECT_EQ(result->check_user, checkUser);
        // A new record is one block holding the struct and both strings with their terminators.
        // For alice that is 5 + 25 + 2 = 32 bytes beyond the struct. This holds only for new
        // records, since a reused one can be larger than its strings need.
        EXPECT_EQ(static_cast<size_t>(result->size),
                  sizeof *result + answer.user.size() + answer.home.size() + 2);
    }
    KESTServiceHomeCheckResultFree(result);
    return answer;
}

// Turns both sides into text, so one comparison covers all the fields and a failure shows them
// together.
std::string Describe(const Answer &a)
{
    return std::to_string(a.result) +
           (a.record ? " kind " + std::to_string(a.kind) + " [" + a.user + "] [" + a.home +
                           "] enabled " + std::to_string(a.enabled) + " expired " +
                           std::to_string(a.expired)
                     : " no record");
}

struct Case {
    const char *path;
    int checkShare;
    int checkUser;
    Answer expected;
};

void RunCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " share " + std::to_string(c.checkShare) + " user " +
                     std::to_string(c.checkUser));
        EXPECT_EQ(Describe(Check(c.path, c.checkShare, c.checkUser)), Describe(c.expected));
    }
}

// Homes are reported below the homes link, whichever volume the path came in by.
const std::string kAliceHome = "/var/services/homes/alice";
const std::string kCorpBob = "/var/services/homes/@DH-CORP/12/bob-3";

TEST(HomePath, FindsTheUserFolderBelowEachHomesRoot)
{
    // The user folder is the third component below /volume1 but the fourth below /volumeUSB1 and
    // /var/services/homes; doubled slashes do not count. Kind 1 gives the bare folder name, kind 2
    // "CORP\bob" and kind 8 "bob@CORP". HomesOn is not called here, so the records are expected to
    // say enabled 0.
    RunCases({
        {"/volume1/homes/alice/docs", 0, 0, {1, true, 1, "alice", kAliceHome}},
        {"/volume2/homes/alice", 0, 0, {1, true, 1, "alice", kAliceHome}},
        {"//volume1//homes/alice", 0, 0, {1, true, 1, "alice", kAliceHome}},
        {"/var/services/homes/alice/a/b/c/d/e", 0, 0, {1, true, 1, "alice", kAliceHome}},
        {"/volumeUSB1/usbshare1-1/homes/bob/x",
         0,
         0,
         {1, true, 1, "bob", "/var/services/homes/bob"}},
        {"/var/services/homes/@DH-CORP/12/bob-3/file", 0, 0, {1, true, 2, "CORP\\bob", kCorpBob}},
        {"/var/services/homes/@LH-CORP/12/bob-3/file",
         0,
         0,
         {1, true, 8, "bob@CORP", "/var/services/homes/@LH-CORP/12/bob-3"}},
        // The user is before the last "-"; the directory after the first.
        {"/var/services/homes/@DH-MY-CORP/7/a-b-30",
         0,
         0,
         {1, true, 2, "MY-CORP\\a-b", "/var/services/homes/@DH-MY-CORP/7/a-b-30"}},
        // Not in a homes root: 0, with the record of whose home it would be.
        {"/volume1/photo/alice", 0, 0, {0, true, 1, "alice", kAliceHome}},
        {"/volume1/homesick/alice", 0, 0, {0, true, 1, "alice", kAliceHome}},
        {"/var/services/homesX/alice", 0, 0, {0, true, 1, "alice", kAliceHome}},
        {"/var/services/web/alice", 0, 0, {0, true, 1, "alice", kAliceHome}},
        {"/volumeUSB1/usbshare1-1/photo/bob", 0, 0, {0, true, 1, "bob", "/var/services/homes/bob"}},
        // No user folder, or a directory folder that does not fit.
        {"/volume1", 0, 0, {}},
        {"/volume1/homes", 0, 0, {}},
        {"/var/services/homes", 0, 0, {}},
        {"/volumeUSB1/usbshare1-1/homes", 0, 0, {}},
        {"/var/services/homes/@DH-/12/bob-3", 0, 0, {}},
        {"/var/services/homes/@DH-CORP/1x/bob-3", 0, 0, {}},
        {"/var/services/homes/@DH-CORP/12", 0, 0, {}},
        {"/var/services/homes/@DH-CORP/12/bob", 0, 0, {}},
        {"/var/services/homes/@DH-CORP/12/-3", 0, 0, {}},
        {"/var/services/homes/@DH-CORP/12/bob-3x", 0, 0, {}},
        {"/var/services/homes/@LH-CORP//bob-3", 0, 0, {}},
    });
}

TEST(HomePath, ChecksTheHomesShareAndWhetherHomesAreOn)
{
    WriteAccounts();
    WriteHomesShare("/volume1/homes");
    HomesOn();
    // With the share check on, a path on a volume must lie below the path of the [homes] share.
    // That is /volume1/homes, so the same folder on /volume2 gives 0 but still a record.
    RunCases({
        {"/volume1/homes/alice/docs", 1, 0, {1, true, 1, "alice", kAliceHome, 1}},
        {"/volume2/homes/alice/docs", 1, 0, {0, true, 1, "alice", kAliceHome, 1}},
        {"/var/services/homes/@DH-CORP/12/bob-3", 1, 0, {1, true, 2, "CORP\\bob", kCorpBob, 1}},
    });
    // A share path is matched by whole components.
    WriteHomesShare("/volume1/home");
    // "/volume1/home" is a prefix of "/volume1/homes/alice" as plain text, so this fails if the
    // match does not stop at a slash.
    RunCases({{"/volume1/homes/alice", 1, 0, {0, true, 1, "alice", kAliceHome, 1}}});
    // A slash at the end of the configured path must make no difference.
    WriteHomesShare("/volume1/homes/");
    RunCases({{"/volume1/homes/alice", 1, 0, {1, true, 1, "alice", kAliceHome, 1}}});

    // Domain homes switched off alone.
    WriteSettings(kSettings, {{"userHomeEnable", "yes"}, {"enableluserhome", "yes"}});
    // With enableduserhome missing, the kind 2 home reports enabled 0 in both rows, but the result
    // drops to 0 only when the share check is asked for. Kind 1 is not affected.
    RunCases({
        {"/var/services/homes/@DH-CORP/12/bob-3", 1, 0, {0, true, 2, "CORP\\bob", kCorpBob, 0}},
        {"/var/services/homes/@DH-CORP/12/bob-3", 0, 0, {1, true, 2, "CORP\\bob", kCorpBob, 0}},
        {"/volume1/homes/alice", 1, 0, {1, true, 1, "alice", kAliceHome, 1}},
    });
    // Every home off: only the share check says so.
    WriteSettings(kSettings, {{"userHomeEnable", "no"}});
    RunCases({
        {"/volume1/homes/alice", 1, 0, {0, true, 1, "alice", kAliceHome, 0}},
        {"/volume1/homes/alice", 0, 0, {1, true, 1, "alice", kAliceHome, 0}},
    });
}

TEST(HomePath, WithoutAHomesShareNothingIsInTheRoot)
{
    WriteAccounts();
    WriteSmbConf("");
    HomesOn();
    // Both rows report enabled 1, so the first 0 comes from the missing share alone and not from
    // the home switches.
    RunCases({
        {"/volume1/homes/alice", 1, 0, {0, true, 1, "alice", kAliceHome, 1}},
        // The link's root needs no share.
        {"/var/services/homes/alice", 1, 0, {1, true, 1, "alice", kAliceHome, 1}},
    });
}

TEST(HomePath, ChecksTheAccountAndItsHome)
{
    WriteAccounts();
    WriteHomesShare("/volume1/homes");
    HomesOn();
    // The passwd entry must name the home given in the record. Alice's does, while bob's is
    // /volume1/bob, so the folder below homes is not his. An expired account still returns 1, so
    // callers who care must read the expired field as well.
    RunCases({
        {"/volume1/homes/alice/x", 0, 1, {1, true, 1, "alice", kAliceHome, 1}},
        {"/volume1/homes/alice/x", 1, 1, {1, true, 1, "alice", kAliceHome, 1}},
        // Recorded elsewhere, no such account, expired (still its home).
        {"/volume1/homes/bob/x", 0, 1, {0, true, 1, "bob", "/var/services/homes/bob", 1}},
        {"/volume1/homes/ghost/x", 0, 1, {0, true, 1, "ghost", "/var/services/homes/ghost", 1}},
        {"/volume1/homes/eve", 0, 1, {1, true, 1, "eve", "/var/services/homes/eve", 1, 1}},
    });
}

TEST(HomePath, GrowsTheCallersRecord)
{
    KEST_HOME_CHECK_RESULT *result = nullptr;
    ASSERT_EQ(KESTServiceHomePathCheck("/volume1/homes/al", 0, 0, &result), 1);
    // Passes the record from the first call back in. The longer names need a bigger block, which
    // may move, so the pointer is handed over by address and older copies of it must not be used.
    ASSERT_EQ(KESTServiceHomePathCheck("/var/services/homes/@DH-A-LONG-DOMAIN/1/somebody-2", 0, 0,
                                       &result),
              1);
    EXPECT_STREQ(result->user_name, "A-LONG-DOMAIN\\somebody");
    EXPECT_STREQ(result->home_path, "/var/services/homes/@DH-A-LONG-DOMAIN/1/somebody-2");
    // A shorter answer keeps the block.
    int32_t size = result->size;
    ASSERT_EQ(KESTServiceHomePathCheck("/volume1/homes/al", 0, 0, &result), 1);
    // After reuse, size is the room in the block and not the length of the present strings. It
    // must not shrink, or a later call would misjudge what fits.
    EXPECT_EQ(result->size, size);
    EXPECT_STREQ(result->user_name, "al");
    EXPECT_STREQ(result->home_path, "/var/services/homes/al");
    KESTServiceHomeCheckResultFree(result);
    KESTServiceHomeCheckResultFree(nullptr);
}

TEST(HomePath, RefusesBadArguments)
{
    KEST_HOME_CHECK_RESULT *result = nullptr;
    // Pairs each bad argument with the condition expected in the log. The second path is refused
    // for lacking a leading slash.
    struct Case {
        const char *path;
        KEST_HOME_CHECK_RESULT **ppResult;
        const char *condition;
    } cases[] = {
        {nullptr, &result, "((void *)0) != szPath"},
        {"volume1/homes/alice", &result, "'/' == *szPath"},
        {"/volume1/homes/alice", nullptr, "NULL != ppResult"},
    };
    for (const Case &c : cases) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceHomePathCheck(c.path, 0, 0, c.ppResult), -1) << c.condition;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        // The spelling "Invaild" is part of the expected message, so correcting it only here would
        // break the match.
        EXPECT_TRUE(kest::test::SyslogLike(
            LOG_ERR, std::string("service_home_path_check.cpp:%d Invaild Argument (") +
                         c.condition + ")=[0]\n"))
            << c.condition;
    }
    // 21 + 4095 = 4116 characters, beyond Linux's PATH_MAX of 4096. The call must fail and leave
    // the caller's pointer null.
    std::string tooLong = "/volume1/homes/alice/" + std::string(4095, 'x');
    EXPECT_EQ(KESTServiceHomePathCheck(tooLong.c_str(), 0, 0, &result), -1);
    EXPECT_EQ(result, nullptr);

    // Only the user name is set, and a record needs the home path too, so allocation must fail
    // without touching result.
    QLIBSZHASH *pairs = QLIBCSzHashAlloc(512);
    QLIBCSzHashSetValue(&pairs, "user name", "alice");
    EXPECT_EQ(KESTServiceHomeCheckResultAlloc(&result, pairs), -1) << "no home path";
    EXPECT_EQ(KESTServiceHomeCheckResultAlloc(nullptr, pairs), -1);
    EXPECT_EQ(KESTServiceHomeCheckResultAlloc(&result, nullptr), -1);
    EXPECT_EQ(result, nullptr);
    QLIBCSzHashFree(pairs);
}

TEST(HomePath, HomeFoldersOnByKindAndUserId)
{
    // A negative number stands for no user id and is passed on as null. The wider type is needed
    // because uid_t is unsigned and could not hold -1 as a separate value.
    auto enabled = [](int kind, long long uid) {
        uid_t id = static_cast<uid_t>(uid);
        return KESTServiceUserHomeIsEnabled(kind, uid < 0 ? nullptr : &id);
    };
    EXPECT_EQ(enabled(1, -1), 0) << "no settings, no link";
    HomesOn();
    // For kind 1 the id matters: 0, 1024 and 1026 are on while 1, 1023 and 1025 are off. Kind 2
    // with id 1 is on, so that filter is not applied there. Kind 3 is off although it equals 1 +
    // 2, so kinds are single values and not bits to combine.
    struct Case {
        int kind;
        long long uid;
        int enabled;
    } cases[] = {
        {1, -1, 1}, {1, 0, 1}, {1, 1, 0},  {1, 1023, 0}, {1, 1024, 1}, {1, 1025, 0}, {1, 1026, 1},
        {2, -1, 1}, {2, 1, 1}, {8, -1, 1}, {0, -1, 0},   {3, -1, 0},   {4, -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(enabled(c.kind, c.uid), c.enabled) << c.kind << " " << c.uid;
    }
    // Domain and LDAP homes have switches of their own.
    WriteSettings(kSettings, {{"userHomeEnable", "YES"}});
    // The value is written "YES" here and "yes" elsewhere, so letter case must not matter.
    EXPECT_EQ(enabled(1, -1), 1);
    EXPECT_EQ(enabled(2, -1), 0);
    EXPECT_EQ(enabled(8, -1), 0);
    // The placeholder link turns every home off; so does a folder in its place.
    unlink(KEST_HOMES_LINK);
    ASSERT_EQ(symlink(KEST_HOMES_FAKE_TARGET, KEST_HOMES_LINK), 0);
    // The settings still turn kind 1 on at this point, so the 0 comes from the link's target
    // alone.
    EXPECT_EQ(enabled(1, -1), 0);
    // The link has to be removed first, because mkdir fails when the name exists, even as a link.
    unlink(KEST_HOMES_LINK);
    ASSERT_EQ(mkdir(KEST_HOMES_LINK, 0755), 0);
    EXPECT_EQ(enabled(1, -1), 0);
}

}  // namespace

namespace {

TEST(HomePath, TheShareCodeAsksThisCheck)
{
    KEST_HOME_CHECK_RESULT *result = nullptr;
    // Makes the call through the kest::shares::services name. It must fill the same record type,
    // which the ordinary KESTServiceHomeCheckResultFree then releases.
    EXPECT_EQ(kest::shares::services::KESTServiceHomePathCheck("/volume1/homes/al", 0, 0, &result),
              1);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->user_name, "al");
    KESTServiceHomeCheckResultFree(result);
}

}  // namespace
