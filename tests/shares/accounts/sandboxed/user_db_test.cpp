// The user database: its first build, staleness and rebuilds, the next uid,
// malformed sources, LDAP users, and live files another process or user left.

#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shares/sandboxed/account_fixture.h"
#include "kest_group.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/formats/bdb_dump.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::AccountTest;

const std::string kLive = "/tmp/.db.user";

// Live(".name") gives /tmp/.db.user.name.3827; an empty suffix would name no file of the set.
std::string Live(const std::string &suffix)
{
    return kLive + suffix + ".3827";
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the failure is recorded and 0 comes back, which matches none of the expected modes.
mode_t ModeOf(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Opens the live set as every lookup does, and closes it again.
bool OpenDefault()
{
    KEST_USER_DB *db = KESTUserDBOpenDefault();
    KESTUserDBClose(db);
    return db != nullptr;
}

class UserDatabase : public AccountTest {};

// A record written into a live file, as someone laying their own would.
void PlantRecord(const std::string &path, const std::string &key, const std::string &value)
{
    // There is no O_CREAT, so the live file must already exist. Key and value are stored with
    // their closing NUL, hence size() + 1. The ASSERT leaves only this helper, not the test that
    // called it.
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), O_RDWR, 0);
    ASSERT_NE(db, nullptr) << path;
    EXPECT_EQ(QLIBCBdbSet(db, key.c_str(), key.size() + 1, value.c_str(), value.size() + 1), 0);
    QLIBCBdbClose(db);
}

}  // namespace

TEST_F(UserDatabase, TheFirstOpenBuildsTheSixFilesWithTheirKeysRecordsAndModes)
{
    ASSERT_TRUE(OpenDefault()) << std::hex << QLIBCErrGet();

    const std::vector<std::pair<std::string, mode_t>> files = {
        {".name", 0644}, {".uid", 0644},    {".smb", 0600},
        {".misc", 0644}, {".shadow", 0600}, {".appprivilege", 0644},
    };
    for (const auto &[suffix, mode] : files) {
        EXPECT_EQ(ModeOf(Live(suffix)), mode) << suffix;
        kest::test::BdbDump dump = kest::test::DumpBdb185(Live(suffix));
        ASSERT_EQ(dump.status, 0) << suffix;
        // Looking up a missing key in the map yields an empty string, so an absent record shows up
        // as a failed comparison below and not as an exception.
        std::map<std::string, std::string> records(dump.records.begin(), dump.records.end());
        EXPECT_EQ(records[kest::test::Z("#KEST@DEPRECATED")], Scrambled(Le32(0))) << suffix;
        EXPECT_EQ(records["#KEST@SYNC@TIME"], Scrambled(Le32(kest::test::kSourceTime))) << suffix;
    }

    kest::test::BdbDump name = kest::test::DumpBdb185(Live(".name"));
    std::map<std::string, std::string> names(name.records.begin(), name.records.end());
    EXPECT_EQ(names[kest::test::Z("ALICE")],
              Scrambled(kest::test::Z("alice:x:1026:100:Alice;, Smith;;:/var/services/homes/alice:"
                                      "/sbin/nologin")));
    EXPECT_EQ(names.count(kest::test::Z("SHORT")), 0u) << "a line of fewer than three colons";
    EXPECT_EQ(names.count(kest::test::Z("# THE APPLIANCE'S OWN ACCOUNTS")), 0u);

    kest::test::BdbDump uid = kest::test::DumpBdb185(Live(".uid"));
    EXPECT_EQ(uid.header["duplicates"], "1");
    std::map<std::string, std::string> uids(uid.records.begin(), uid.records.end());
    // A uid key is the number padded with zeros to sixteen digits, and its value is the upper-case
    // name, which is in turn the key in .name: 1026 leads to ALICE, and ALICE to the full passwd
    // line.
    EXPECT_EQ(uids[kest::test::Z("0000000000001026")], Scrambled(kest::test::Z("ALICE")));
    EXPECT_EQ(uids[kest::test::Z("0000000000200001")], Scrambled(kest::test::Z("DOM\\BOB")));
    EXPECT_EQ(uids["#CURRENT_UID"], Scrambled(Le32(1030))) << "12-byte key, 4-byte value";

    EXPECT_EQ(TextRecord(Live(".misc"), "ALICE"), kest::test::Z("alice:3:quota=10G"));
    EXPECT_EQ(TextRecord(Live(".smb"), "BOB").substr(0, 9), "bob:1027:");
    // The uid marker is a line of kestuser.conf, the source that also holds the quota lines, but
    // it must not turn into a user's record in .misc.
    EXPECT_EQ(TextRecord(Live(".misc"), "#$_@UID__INDEX@_$1030$"), "<absent>");

    // The application privileges: a byte-sorted list of the decoded fields.
    QLIBBDB *app = QLIBCBdbOpen(Live(".appprivilege").c_str(), O_RDONLY, 0);
    ASSERT_NE(app, nullptr);
    void *data = nullptr;
    size_t size = 0;
    // The length 6 counts the five letters of ALICE and the closing NUL.
    ASSERT_EQ(QLIBCBdbGet(app, "ALICE", 6, &data, &size), 0);
    PQLIBSZLIST list = QLIBCListDBUnpack(data, size);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.push_back(QLIBCSzListItem(list, i));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"audio", "file:station", "webdav"}));
    QLIBCSzListFree(list);
    QLIBCBdbFree(data);
    QLIBCBdbClose(app);

    EXPECT_TRUE(kest::test::StandInCalls().empty()) << "no LDAP list to build";
}

TEST_F(UserDatabase, AStaleSourceOrLiveFileRebuildsTheSet)
{
    struct Case {
        const char *change;
        bool rebuilds;
    };
    // The cases run in order on one set, each starting from what the one before it left. The two
    // sizes sit on either side of the limit: a .misc of 8191 bytes is too short to be accepted,
    // one of 8192 is not. The last case shows that the rebuild before it left a set that is
    // accepted as it stands.
    const Case cases[] = {
        {"/etc/shadow", true},
        {"/etc/passwd", true},
        {"/etc/kestuser.conf", true},
        {"/etc/kestappprivilege.conf", true},
        {"/usr/kest/etc/private/smbpasswd", false},  // its time is recorded, not compared
        {"misc 8191", true},
        {"misc 8192", false},
        {"smb without its time", true},
        {"nothing", false},
    };
    ASSERT_TRUE(OpenDefault());
    for (const Case &c : cases) {
        std::string change = c.change;
        if (change == "misc 8191" || change == "misc 8192") {
            ASSERT_EQ(truncate(Live(".misc").c_str(), change == "misc 8191" ? 8191 : 8192), 0);
        } else if (change == "smb without its time") {
            QLIBBDB *db = QLIBCBdbOpen(Live(".smb").c_str(), O_RDWR, 0);
            ASSERT_NE(db, nullptr);
            // This key is stored without a closing NUL, so its length is exactly 15; with 16 the
            // delete would not find it.
            ASSERT_EQ(QLIBCBdbDelete(db, "#KEST@SYNC@TIME", 15), 0);
            QLIBCBdbClose(db);
        } else if (change != "nothing") {
            Touch(change);
        }
        // Taken after the change and before the open, so only the open can make a difference. A
        // rebuild puts a new file at the live name, which shows as another inode number even where
        // the contents come out the same.
        ino_t before = Inode(Live(".name"));
        ASSERT_TRUE(OpenDefault()) << change;
        EXPECT_EQ(Inode(Live(".name")) != before, c.rebuilds) << change;
    }
}

TEST_F(UserDatabase, TheNextUidIsTheMarkedOneInItsRangeElseTheHighest)
{
    struct Case {
        const char *marker;
        long long expected;
    };
    // Both ends of the range count: 1024 and 5120 are taken, 1023 and 6000 are not. A marker that
    // is out of range, misspelt or absent gives way to 300001, the value that comes from the
    // accounts.
    const Case cases[] = {
        {"#$_@UID__INDEX@_$1030$\n", 1030},
        {"#$_@UID__INDEX@_$1024$\n", 1024},
        {"#$_@UID__INDEX@_$5120$\n", 5120},
        {"#$_@UID__INDEX@_$6000$\n", 300001},
        {"#$_@UID__INDEX@_$1023$\n", 300001},
        {"# $_@UID__INDEX@_$1030$\n", 300001},  // not the marker
        {"", 300001},
        // The last marker counts when none is closed by "$"; a closed one ends the search.
        {"#$_@UID__INDEX@_$1100\n#$_@UID__INDEX@_$1200\n", 1200},
        {"#$_@UID__INDEX@_$1100$\n#$_@UID__INDEX@_$1200$\n", 1100},
    };
    for (const Case &c : cases) {
        Rewrite("/etc/kestuser.conf", std::string(c.marker) + "alice:3:quota=10G\n");
        // Rebuilding directly keeps the staleness check out of this test, so each marker is read
        // whatever the file times say.
        ASSERT_EQ(KESTUserDBRebuild(), 0) << c.marker << std::hex << QLIBCErrGet();
        EXPECT_EQ(IntRecord(Live(".uid"), "#CURRENT_UID"), c.expected) << c.marker;
    }
}

TEST_F(UserDatabase, AMalformedUidFailsTheBuildAndTheLiveSetStillAnswers)
{
    ASSERT_TRUE(OpenDefault());
    // Each breaks the number in its own way: no digits, nothing at all, a tail after the digits, a
    // sign alone, a value beyond 32 bits, and a leading blank, which strtol would have skipped
    // without complaint.
    const char *uids[] = {"abc", "", "12x", "-", "99999999999", " 5"};
    for (const char *uid : uids) {
        Rewrite("/etc/passwd", kest::test::kAccountFiles.at("/etc/passwd") + "eve:x:" + uid +
                                   ":100::/:/sbin/nologin\n");
        KEST_USER_DB *db = nullptr;
        // A base of its own lets the test call the build step alone and see its return value and
        // error code, without touching the live set.
        std::string base = "/tmp/user-build-test";
        ASSERT_EQ(KESTUserDBOpen(&db, base.c_str()), 1);
        // Cleared first, so that the code read after the build can only be one the build has set.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTUserDBBuild(db), -1) << uid;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT) << uid;
        KESTUserDBClose(db);
        for (const char *suffix : {".name", ".misc", ".shadow", ".smb", ".uid", ".appprivilege"}) {
            // These files go so that the next uid starts again from a base with nothing there,
            // where the open is expected to return 1.
            unlink((base + suffix + ".3827").c_str());
        }
        EXPECT_TRUE(
            kest::test::LoggedEnding(LOG_ERR, "UserDBPasswdBuild() failed! kesterr=0x4000"));

        ino_t live = Inode(Live(".name"));
        // The same bad line now goes through the full rebuild, which works on a temporary set
        // named after this process. On failure the live file keeps its inode and the temporary one
        // is gone.
        EXPECT_EQ(KESTUserDBRebuild(), -1) << uid;
        EXPECT_EQ(Inode(Live(".name")), live) << "a failed build never replaces the live set";
        EXPECT_FALSE(
            kest::test::Exists("/tmp/.db.user.tmp." + std::to_string(getpid()) + ".name.3827"));

        KESTUSER *user = nullptr;
        // The passwd file is still malformed here, so the answer has to come from the set built
        // before the loop.
        EXPECT_EQ(KESTUserGet("alice", &user), 0) << uid;
        KESTUserFree(user);
    }
}

TEST_F(UserDatabase, TheTemporarySetIsMadeFreshNeverThroughALink)
{
    // The temporary name contains only the process id, so the test can work it out and occupy two
    // of its files beforehand, one with a link and one with stale contents.
    std::string temp = "/tmp/.db.user.tmp." + std::to_string(getpid());
    kest::test::WriteFile("/tmp/elsewhere", "not a database");
    ASSERT_EQ(symlink("/tmp/elsewhere", (temp + ".name.3827").c_str()), 0);
    kest::test::WriteFile(temp + ".misc.3827", "left over");

    ASSERT_EQ(KESTUserDBRebuild(), 0) << std::hex << QLIBCErrGet();
    // Had the build opened the existing name, it would have written its database through the link
    // into this file.
    EXPECT_EQ(kest::test::ReadFile("/tmp/elsewhere"), "not a database");
    struct stat st = {};
    // lstat does not follow links, so a link moved to the live name would be seen here as a link.
    ASSERT_EQ(lstat(Live(".name").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TextRecord(Live(".misc"), "BOB"), kest::test::Z("bob:0"));
}

TEST_F(UserDatabase, LdapUsersJoinTheNameDatabaseWhenBound)
{
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"ldapbinded", "yes"}});
    // The name is everything before the closing colon, so the second line keeps its inner colon
    // and becomes one user. Listed users get -1 for both uid and gid.
    kest::test::WriteFile("/usr/kest/etc/private/ldap_user",
                          "dave@ldap:\n"
                          "uid=erin:erin@ldap:\n"
                          "no colon here\n");
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(TextRecord(Live(".name"), "DAVE@LDAP"), kest::test::Z("dave@ldap:x:-1:-1:::"));
    EXPECT_EQ(TextRecord(Live(".name"), "UID=ERIN:ERIN@LDAP"),
              kest::test::Z("uid=erin:erin@ldap:x:-1:-1:::"));
    EXPECT_NE(IntRecord(Live(".name"),
                        "#KEST@SYNC@TIME@/usr/kest/etc/private/ldap_user" + std::string(1, '\0')),
              -1);

    // A list that cannot be read costs the LDAP users and an event, not the build.
    ASSERT_EQ(unlink("/usr/kest/etc/private/ldap_user"), 0);
    // The touch makes the set stale, so the next open builds it again, this time without the list.
    Touch("/etc/passwd");
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(TextRecord(Live(".name"), "DAVE@LDAP"), "<absent>");
    EXPECT_EQ(kest::test::StandInCalls(),
              std::vector<std::string>{"/usr/kest/bin/kestlogset1 sys err 0x1180050A"});
    EXPECT_TRUE(kest::test::LoggedEnding(
        LOG_ERR, "fopen(/usr/kest/etc/private/ldap_user) failed. No such file or directory"));
}

TEST_F(UserDatabase, AnOpenHandleReopensOnceAnotherProcessReplacedTheSet)
{
    KEST_USER_DB *db = KESTUserDBOpenDefault();
    ASSERT_NE(db, nullptr);
    KESTUSER *user = nullptr;
    EXPECT_EQ(KESTUserDBGet(db, "DAVE", &user), -1);

    Rewrite("/etc/passwd", kest::test::kAccountFiles.at("/etc/passwd") +
                               "dave:x:1031:100::/var/services/homes/dave:/sbin/nologin\n");
    Rewrite("/etc/shadow", kest::test::kAccountFiles.at("/etc/shadow") +
                               "dave:$1$dave$EEEEEEEEEEEEEEEEEEEEEE.:18000:0:99999:7:::\n");
    // The child shares the files but has its own memory, so whatever it rebuilds leaves the
    // parent's open handle as it was. It leaves through _exit, which skips the exit handlers and
    // buffered output copied from the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KESTUSER *found = nullptr;
        // The child's lookup finds the sources changed and builds a new live set before it
        // answers. The name is given as "Dave" and found as "dave", since keys are upper-case.
        int rc = KESTUserGet("Dave", &found);
        bool ok = rc == 0 && std::string(found->szName) == "dave" && found->uid == 1031;
        KESTUserFree(found);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process finds dave";

    // This process's handle still reads the replaced files, until it checks:
    // then it takes the new set, without building another.
    EXPECT_EQ(KESTUserDBGet(db, "DAVE", &user), -1);
    ino_t built = Inode(Live(".name"));
    // The handle is passed by address because it may be exchanged for another: 1 means it was, 0
    // that it was still current. Use only the value left in db afterwards. The unchanged inode
    // proves that the other process's set was opened and no third one built.
    EXPECT_EQ(KESTUserDBCheckAndRebuild(&db), 1);
    EXPECT_EQ(Inode(Live(".name")), built);
    ASSERT_EQ(KESTUserDBGet(db, "DAVE", &user), 0);
    EXPECT_STREQ(user->szName, "dave");
    EXPECT_EQ(KESTUserDBCheckAndRebuild(&db), 0) << "nothing more to do";

    // A set made live without marks for the old one (a plain rebuild by
    // another process) is noticed all the same.
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(KESTUserDBRebuild() == 0 ? 0 : 1);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    built = Inode(Live(".name"));
    EXPECT_EQ(KESTUserDBCheckAndRebuild(&db), 1);
    EXPECT_EQ(Inode(Live(".name")), built);
    KESTUserFree(user);
    KESTUserDBClose(db);
}

TEST_F(UserDatabase, ALiveFileRootDidNotLeaveIsPutAsideAndItsSetRebuiltFromTheSources)
{
    const std::string smb = Live(".smb");
    const std::string groups = "/tmp/.db.group.name.3827";
    // Where the build's temporaries are made, and what stood at a live name
    // is left.
    const std::map<std::string, std::string> aside = {
        {smb, KEST_USER_DB_TMP_BASE ".smb.3827.??????"},
        {groups, KEST_GROUP_DB_TMP_BASE ".name.3827.??????"},
    };
    const struct {
        const char *what;
        void (*plant)(const std::string &);
        bool kept;  // someone else's, kept for them under a name of its own
    } plants[] = {
        {"another user's file",
         [](const std::string &path) { ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0); }, true},
        {"root's file others may write",
         [](const std::string &path) { ASSERT_EQ(chmod(path.c_str(), 0666), 0); }, false},
        // Written in place, a second name could be any file of root's.
        {"root's file with a second name",
         [](const std::string &path) {
             ASSERT_EQ(link(path.c_str(), (path + ".mine").c_str()), 0);
         },
         false},
    };
    for (const auto &p : plants) {
        SCOPED_TRACE(p.what);
        // Files put aside in an earlier round would match the patterns again and upset the count
        // of exactly one.
        for (const char *base : {KEST_USER_DB_TMP_BASE, KEST_GROUP_DB_TMP_BASE}) {
            kest::test::ClearName(base);
        }
        for (const std::string &path : {smb, groups}) {
            unlink((path + ".mine").c_str());
        }
        ASSERT_TRUE(OpenDefault());
        KESTGroupDBClose(KESTGroupDBOpenDefault());
        // Planted while the file is still as the build left it, and changed in owner, mode or
        // links only afterwards. The hash and the member mallory differ from the sources, so an
        // answer taken from the planted file would show.
        PlantRecord(smb, "ALICE",
                    "alice:1026:00000000000000000000000000000000:"
                    "00000000000000000000000000000000:[U          ]:LCT-5F5E1000:");
        PlantRecord(groups, "ADMINISTRATORS", "administrators:x:101:mallory");
        // The bytes are kept now, after planting, to compare later with the file put aside or with
        // the second name.
        const std::map<std::string, std::string> laid = {{smb, kest::test::ReadFile(smb)},
                                                         {groups, kest::test::ReadFile(groups)}};
        p.plant(smb);
        p.plant(groups);

        char hash1[33] = {}, hash2[33] = {};
        // The lookup itself must notice the file and rebuild: the hash expected is the one from
        // the sources, not the planted one.
        ASSERT_EQ(KESTUserGetSmbHash("alice", hash1, sizeof hash1, hash2, sizeof hash2), 0);
        EXPECT_STREQ(hash1, "0123456789ABCDEF0123456789ABCDEF");
        KEST_GROUP_DB *db = KESTGroupDBOpenDefault();
        ASSERT_NE(db, nullptr);
        // Here the length 14 leaves out the closing NUL, unlike the planted key, which was stored
        // with it.
        EXPECT_EQ(KESTGroupDBCheckExists(db, "ADMINISTRATORS", 14, nullptr, 0), 0);
        KESTGroupDBClose(db);
        for (const std::string &path : {smb, groups}) {
            SCOPED_TRACE(path);
            struct stat st = {};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_nlink, 1u);
            // 022 covers write permission for the group and for others; neither may be left on the
            // new file.
            EXPECT_EQ(st.st_mode & 022, 0u);
            // Root's own old file goes; another's stays whole, and the name
            // was never left free.
            glob_t found = {};
            ASSERT_EQ(glob(aside.at(path).c_str(), 0, nullptr, &found), p.kept ? 0 : GLOB_NOMATCH);
            if (p.kept) {
                ASSERT_EQ(found.gl_pathc, 1u);
                EXPECT_EQ(kest::test::ReadFile(found.gl_pathv[0]), laid.at(path)) << "put aside";
            }
            globfree(&found);
            // Only the round that makes a second link has this name. It must still hold the old
            // bytes, which shows that the live file was replaced by a new one and not rewritten in
            // place, since writing in place would have changed both names.
            if (kest::test::Exists(path + ".mine")) {
                EXPECT_EQ(kest::test::ReadFile(path + ".mine"), laid.at(path));
            }
        }
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/.db.user.smb.3827] is not root's own file (owner "
        "65534, mode 0644): put aside as [/tmp/.db.user.tmp.smb.3827.%s]"));
}
