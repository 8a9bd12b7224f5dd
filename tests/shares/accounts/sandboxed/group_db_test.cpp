// The group database: its first build, member lists, malformed sources,
// staleness, the next gid and LDAP groups.

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "shares/sandboxed/account_fixture.h"
#include "kest_group.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/formats/bdb_dump.h"

namespace {

using kest::test::AccountTest;

// Builds the group database from the fixture's account files and checks the records in its name,
// id and description files, whose live paths come from this function. Opening the default database
// builds it when it is missing or no longer matches its sources, so the tests change a source,
// open again and compare records or the inode of the live file: a new inode means a new build, the
// same one means the set stayed. Other tests build under a path of their own, force a rebuild, or
// read names from records written by hand.
std::string Live(const std::string &suffix)
{
    return "/tmp/.db.group" + suffix + ".3827";
}

// Opens only for the build that opening may set off. The handle is closed at once, and the answer
// tells whether there was one.
bool OpenDefault()
{
    KEST_GROUP_DB *db = KESTGroupDBOpenDefault();
    KESTGroupDBClose(db);
    return db != nullptr;
}

class GroupDatabase : public AccountTest {};

}  // namespace

TEST_F(GroupDatabase, TheFirstOpenBuildsTheThreeFilesWithCleanedMembers)
{
    ASSERT_TRUE(OpenDefault()) << std::hex << QLIBCErrGet();
    for (const char *suffix : {".name", ".id", ".desc"}) {
        struct stat st = {};
        ASSERT_EQ(stat(Live(suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << suffix;
        EXPECT_EQ(IntRecord(Live(suffix), kest::test::Z("#KEST@DEPRECATED")), 0) << suffix;
        // The time stored is that of the sources, not the time of the build.
        EXPECT_EQ(IntRecord(Live(suffix), "#KEST@SYNC@TIME"), kest::test::kSourceTime) << suffix;
    }
    // Keys are group names in capitals, while the values keep the spelling of the source. The id
    // file leads back to such a key from the gid padded to sixteen digits, so 1000 is looked up as
    // 0000000000001000.
    EXPECT_EQ(TextRecord(Live(".name"), "STAFF"), kest::test::Z("staff:x:1000:alice"));
    EXPECT_EQ(TextRecord(Live(".name"), "USERS"), kest::test::Z("users:x:100:alice,bob"));
    EXPECT_EQ(TextRecord(Live(".name"), "NOGROUP"), kest::test::Z("nogroup:x:65534:"));
    EXPECT_EQ(TextRecord(Live(".id"), "0000000000001000"), kest::test::Z("STAFF"));
    EXPECT_EQ(TextRecord(Live(".desc"), "STAFF"), kest::test::Z("staff:The staff"));
    EXPECT_EQ(IntRecord(Live(".id"), "#CURRENT_GID"), 70000);

    KEST_GROUP_DB *db = KESTGroupDBOpenDefault();
    ASSERT_NE(db, nullptr);
    char stored[16];
    // The key is passed in capitals with its length, 5, and the buffer receives the spelling from
    // the stored value.
    EXPECT_EQ(KESTGroupDBCheckExists(db, "STAFF", 5, stored, sizeof stored), 1);
    EXPECT_STREQ(stored, "staff");
    // An absent group gives 0, and the error code tells why.
    EXPECT_EQ(KESTGroupDBCheckExists(db, "GHOSTS", 6, nullptr, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GROUP_NOT_FOUND);
    KESTGroupDBClose(db);
}

TEST_F(GroupDatabase, AMemberListIsStoredWholeEvenWhenLongerThanItsLine)
{
    // "IVAN" names the account "ıvan", a byte longer: a list cut to the
    // line's length would end in "alice", another account.
    Rewrite("/etc/passwd", kest::test::kAccountFiles.at("/etc/passwd") +
                               "\xC4\xB1van:x:1040:100::/:/sbin/nologin\n"
                               "alicex:x:1041:100::/:/sbin/nologin\n");
    Rewrite("/etc/shadow", kest::test::kAccountFiles.at("/etc/shadow") +
                               "\xC4\xB1van:x:18000:0:99999:7:::\nalicex:x:18000:0:99999:7:::\n");
    // The list has 11 characters here, but 12 bytes once IVAN is replaced by the stored spelling,
    // whose first letter takes two bytes. Cut to 11 it would read "alice" at its end.
    Rewrite("/etc/group", "crew:x:2002:IVAN,alicex\n");
    ASSERT_TRUE(OpenDefault()) << std::hex << QLIBCErrGet();
    EXPECT_EQ(TextRecord(Live(".name"), "CREW"), kest::test::Z("crew:x:2002:\xC4\xB1van,alicex"));
}

TEST_F(GroupDatabase, AGroupOfGroupsOrAMalformedGidFailsTheBuild)
{
    ASSERT_TRUE(OpenDefault());
    // Kept to show after each failed build that the live file is still the same one.
    ino_t live = Inode(Live(".name"));
    // A member that starts with "@", a gid that is not a number and an empty gid.
    const char *lines[] = {"admins:x:101:alice,@x\n", "admins:x:abc:alice\n", "admins:x::alice\n"};
    for (const char *line : lines) {
        Rewrite("/etc/group", kest::test::kAccountFiles.at("/etc/group") + line);
        KEST_GROUP_DB *db = nullptr;
        // A set under another path lets the failing build be called directly, away from the live
        // files.
        ASSERT_EQ(KESTGroupDBOpen(&db, "/tmp/group-build-test"), 1);
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTGroupDBBuild(db), -1) << line;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT) << line;
        KESTGroupDBClose(db);
        // A failed build leaves its handle to the caller. It is closed above and its files are
        // removed, so the next bad line starts from nothing.
        unlink("/tmp/group-build-test.name.3827");
        unlink("/tmp/group-build-test.id.3827");
        unlink("/tmp/group-build-test.desc.3827");

        // The bad line is still in /etc/group, so the live set no longer matches its sources and
        // cannot be rebuilt from them. Opening must then hand out the old set, untouched.
        KEST_GROUP_DB *live_db = KESTGroupDBOpenDefault();
        ASSERT_NE(live_db, nullptr) << "the live set still answers";
        EXPECT_EQ(KESTGroupDBCheckExists(live_db, "STAFF", 5, nullptr, 0), 1);
        KESTGroupDBClose(live_db);
        EXPECT_EQ(Inode(Live(".name")), live) << line;
    }
}

TEST_F(GroupDatabase, TheDescriptionsAloneMakeTheSetStale)
{
    ASSERT_TRUE(OpenDefault());
    ino_t before = Inode(Live(".name"));
    // Only the descriptions change, yet the name file below gets a new inode, so it is built anew
    // together with them. The line without a colon stands before "staff" to show that reading goes
    // on after it.
    Rewrite("/etc/group_desc", "users:Every user\njunk without colon\nstaff:New staff\n");
    ASSERT_TRUE(OpenDefault());
    EXPECT_NE(Inode(Live(".name")), before);
    EXPECT_EQ(TextRecord(Live(".desc"), "STAFF"), kest::test::Z("staff:New staff"));
    EXPECT_EQ(TextRecord(Live(".desc"), "JUNK WITHOUT COLON"), "<absent>");
    EXPECT_TRUE(kest::test::LoggedEnding(
        LOG_ERR, "/etc/group_desc format error, group name = junk without colon"));

    before = Inode(Live(".name"));
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(Inode(Live(".name")), before) << "nothing changed since";
    // The group file gets no new content here, but the set must be rebuilt all the same.
    Touch("/etc/group");
    ASSERT_TRUE(OpenDefault());
    EXPECT_NE(Inode(Live(".name")), before);
}

TEST_F(GroupDatabase, TheNextGidIsTheMarkedOneInItsRangeElseTheHighest)
{
    struct Case {
        const char *marker;
        long long expected;
    };
    // Both ends of the range, 65536 and 95536, are accepted. The markers 1000 and 95537 lie
    // outside it and count as little as no marker at all, so the highest gid among the groups is
    // stored: 65534, from nogroup.
    const Case cases[] = {
        {"#$_@GID__INDEX@_$70000$\n", 70000}, {"#$_@GID__INDEX@_$65536$\n", 65536},
        {"#$_@GID__INDEX@_$95536$\n", 95536}, {"#$_@GID__INDEX@_$1000$\n", 65534},
        {"#$_@GID__INDEX@_$95537$\n", 65534}, {"", 65534},
    };
    for (const Case &c : cases) {
        Rewrite("/etc/group", std::string(c.marker) + "users:x:100:alice,bob\nnogroup:x:65534:\n");
        // A forced rebuild, so the result does not hang on whether the set was found stale.
        ASSERT_EQ(KESTGroupDBRebuild(), 0) << c.marker << std::hex << QLIBCErrGet();
        EXPECT_EQ(IntRecord(Live(".id"), "#CURRENT_GID"), c.expected) << c.marker;
    }
}

TEST_F(GroupDatabase, LdapGroupsJoinTheNameDatabaseWhenBound)
{
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"ldapbinded", "yes"}});
    // The line has only a name and an empty rest. It becomes a record in the form of a local
    // group, with -1 as its gid and no members.
    kest::test::WriteFile("/usr/kest/etc/private/ldap_group", "editors@ldap:\n");
    kest::test::WriteFile("/usr/kest/etc/private/ldap_user", "");
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(TextRecord(Live(".name"), "EDITORS@LDAP"), kest::test::Z("editors@ldap:x:-1:"));

    // Losing the LDAP file must not fail the build. /etc/group is touched to bring a rebuild
    // about, and the LDAP group is gone from the new set.
    ASSERT_EQ(unlink("/usr/kest/etc/private/ldap_group"), 0);
    Touch("/etc/group");
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(TextRecord(Live(".name"), "EDITORS@LDAP"), "<absent>");
    // The list covers the whole test, so the first build, which had the file, called no log
    // program; the single entry belongs to the build without it.
    EXPECT_EQ(kest::test::StandInCalls(),
              std::vector<std::string>{"/usr/kest/bin/kestlogset1 sys err 0x1180050A"});
}

// Only the name before the first ":" is unscrambled; names and member lists
// of every length around the part read first must come back whole.
TEST(StoredName, TheNameBeforeTheFirstColonOfAValueOfAnyLength)
{
    const std::string path = "/tmp/names.db";
    QLIBBDB *names = QLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
    ASSERT_NE(names, nullptr);
    const std::string members = std::string(20000, 'm');
    // Lengths 63, 64 and 65 step over a boundary one character at a time, and some have 20000
    // bytes of members behind them, so the colon is found near the start of a very long value. The
    // failing records are a name too long for the buffer, a value with no colon and a name with a
    // NUL inside.
    const struct {
        const char *key;
        std::string value;  // stored with its NUL
        // The result when a buffer is passed for the name; without a buffer the answer is 1 for
        // these records.
        int found;
        std::string name;
        int code;
    } cases[] = {
        {"SHORT", "short:x:1:", 1, "short", 0},
        {"MANY", "many:x:2:" + members, 1, "many", 0},
        {"N63", std::string(63, 'a') + ":x:3:" + members, 1, std::string(63, 'a'), 0},
        {"N64", std::string(64, 'b') + ":x:4:", 1, std::string(64, 'b'), 0},
        {"N65", std::string(65, 'c') + ":x:5:" + members, 1, std::string(65, 'c'), 0},
        {"N200", std::string(200, 'd') + ":x:6:", 1, std::string(200, 'd'), 0},
        {"N300", std::string(300, 'e') + ":x:7:", 0, "", QLIB_ERR_BUFFER_TOO_SMALL},
        {"NOCOLON", std::string(5000, 'f'), 0, "", QLIB_ERR_BAD_FORMAT},
        {"NUL", std::string("nu\0l:x:8:", 9), 0, "", QLIB_ERR_BAD_FORMAT},
    };
    for (const auto &c : cases) {
        // Keys and values are stored with their NUL, hence the + 1. The value's length comes from
        // size(), since strlen would stop at the NUL inside the last one.
        ASSERT_EQ(QLIBCBdbSet(names, c.key, strlen(c.key) + 1, c.value.c_str(), c.value.size() + 1),
                  0);
    }
    // Only the name database is set, as the lookup needs no other. This struct merely borrows the
    // handle, which is closed through names at the end.
    KEST_GROUP_DB db = {names, nullptr, nullptr};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // A name of 200 characters fits with room to spare; one of 300 needs 301 bytes with its
        // NUL.
        char stored[300];
        // On failure the buffer must hold an empty string, so one left full of "z" would not pass.
        memset(stored, 'z', sizeof stored);
        QLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(KESTGroupDBCheckExists(&db, c.key, static_cast<int>(strlen(c.key)), stored,
                                         sizeof stored),
                  c.found);
        EXPECT_EQ(std::string(stored), c.name);
        if (c.code != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
        // Without a buffer only the key counts, so even the records whose names cannot be returned
        // are reported as present.
        EXPECT_EQ(KESTGroupDBCheckExists(&db, c.key, static_cast<int>(strlen(c.key)), nullptr, 0),
                  1);
    }
    EXPECT_EQ(KESTGroupDBCheckExists(&db, "ABSENT", 6, nullptr, 0), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GROUP_NOT_FOUND);
    QLIBCBdbClose(names);
}

// A rebuild after a change keeps the records of lines that were clean; what
// it stores must be what a build from nothing stores, whatever changed.
TEST_F(GroupDatabase, AChangeGivesTheRecordsOfABuildFromNothing)
{
    const std::string passwd = kest::test::kAccountFiles.at("/etc/passwd");
    const std::string shadow = kest::test::kAccountFiles.at("/etc/shadow");
    const std::string group = kest::test::kAccountFiles.at("/etc/group");
    // Works on a copy, so the base texts stay whole for the other cases, and replaces the first
    // match only. The text looked for must be there: otherwise find returns npos and replace
    // throws std::out_of_range.
    auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        const char *change;
        // New contents by path. A case that lists /etc/group with its old text still has it
        // written again, which is how the groups are touched without being changed.
        std::map<std::string, std::string> files;
        bool userLookupFirst;  // the user set rebuilt before the groups are read
        // Each file written at the time it had; the user set's times set back
        // (a clock stepped back) before the groups are read.
        bool keepTimes = false;
        bool userSetBackdated = false;
        // Lets a group list a user before the account exists: carl is in the list at the first
        // build and joins /etc/passwd only with the change.
        std::string groupsBefore = "";  // /etc/group of the first build, when not the fixture's
    } cases[] = {
        {"a member added",
         {{"/etc/group", replaced(group, "users:x:100:alice,bob", "users:x:100:alice,bob,short")}},
         false},
        {"a member removed", {{"/etc/group", replaced(group, "alice,bob", "alice")}}, false},
        {"a group added", {{"/etc/group", group + "crew:x:2002:bob,alice\n"}}, false},
        {"a group deleted",
         {{"/etc/group", replaced(group, "users:x:100:alice,bob\n", "")}},
         false},
        {"a group renamed",
         {{"/etc/group", replaced(group, "users:x:100:", "members:x:100:")}},
         false},
        {"a description changed", {{"/etc/group_desc", "users:All of them\n"}}, false},
        {"a user added to a group",
         {{"/etc/passwd", passwd + "dave:x:1031:100::/:/sbin/nologin\n"},
          {"/etc/shadow", shadow + "dave:*:18000:0:99999:7:::\n"},
          {"/etc/group", replaced(group, "alice,bob", "alice,bob,dave")}},
         false},
        {"a user renamed",
         {{"/etc/passwd", replaced(passwd, "bob:x:1027", "robert:x:1027")},
          {"/etc/shadow", replaced(shadow, "bob:$1$bob$", "robert:$1$bob$")},
          {"/etc/group", replaced(group, "alice,bob", "alice,robert")}},
         false},
        // Still listed in an unchanged line, the user is gone from the user set.
        {"a user deleted, the groups touched only",
         {{"/etc/passwd",
           replaced(passwd, "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n", "")},
          {"/etc/group", group}},
         false},
        {"a user deleted and looked up, then the groups touched",
         {{"/etc/passwd",
           replaced(passwd, "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n", "")},
          {"/etc/group", group}},
         true},
        {"a user deleted and looked up, the user set's times set back, then the groups touched",
         {{"/etc/passwd",
           replaced(passwd, "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n", "")},
          {"/etc/group", group}},
         true,
         false,
         true},
        // The group sources untouched: only the user set the members are
        // cleaned against is another.
        {"a user deleted, the groups untouched",
         {{"/etc/passwd",
           replaced(passwd, "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n", "")},
          {"/etc/shadow", replaced(shadow, "bob:$1$bob$", "gone:$1$bob$")}},
         false},
        {"a user deleted and looked up, the groups untouched",
         {{"/etc/passwd",
           replaced(passwd, "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n", "")}},
         true},
        {"a user's name changed in case alone, the groups untouched",
         {{"/etc/passwd", replaced(passwd, "bob:x:1027", "Bob:x:1027")},
          {"/etc/shadow", replaced(shadow, "bob:$1$bob$", "Bob:$1$bob$")}},
         false},
        {"a user a group lists added, the groups untouched",
         {{"/etc/passwd", passwd + "carl:x:1032:100::/:/sbin/nologin\n"},
          {"/etc/shadow", shadow + "carl:*:18000:0:99999:7:::\n"}},
         false,
         false,
         false,
         replaced(group, "alice,bob", "alice,bob,carl")},
        {"a user a group lists added, each file at the time it had",
         {{"/etc/passwd", passwd + "carl:x:1032:100::/:/sbin/nologin\n"}},
         false,
         true,
         false,
         replaced(group, "alice,bob", "alice,bob,carl")},
        {"a user added to a group, each file at the time it had",
         {{"/etc/passwd", passwd + "dave:x:1031:100::/:/sbin/nologin\n"},
          {"/etc/shadow", shadow + "dave:*:18000:0:99999:7:::\n"},
          {"/etc/group", replaced(group, "alice,bob", "alice,bob,dave")}},
         false,
         true},
        {"a user deleted, the groups changed, each file at the time it had",
         {{"/etc/passwd",
           replaced(passwd, "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n", "")},
          {"/etc/group", replaced(group, "nogroup:x:65534:", "nogroup:x:65534:bob")}},
         false,
         true},
    };
    // Whether a source was read a tick after its change is the build's own,
    // not the records': a build from nothing may well find it settled.
    auto records = [](const char *suffix) {
        // The dump lives until the loop ends, because the loop is bound to one of its members, so
        // the records can be moved out of it.
        std::vector<kest::test::BdbRecord> kept;
        for (auto &record : kest::test::DumpBdb185(Live(suffix)).records) {
            if (record.first != "#KEST@SYNC@STAMP") {
                kept.push_back(std::move(record));
            }
        }
        return kept;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        // Every round goes back to the fixture's files first, so no case builds on the change of
        // the one before.
        for (const auto &[path, content] : kest::test::kAccountFiles) {
            Rewrite(path,
                    path == "/etc/group" && !c.groupsBefore.empty() ? c.groupsBefore : content);
        }
        KESTUSER *user = nullptr;
        // The lookup brings the user set up to date, and the open below builds the groups from it.
        // This is the old state that the change is measured against.
        ASSERT_EQ(KESTUserGet("alice", &user), 0);
        ASSERT_TRUE(OpenDefault());
        auto write = [this, &c](const std::string &path, const std::string &content) {
            if (!c.keepTimes) {
                Rewrite(path, content);
                return;
            }
            struct stat st = {};
            // The times are read before the write and put back after it, access time first as
            // utimensat expects. The modification time then gives the change away no longer,
            // though the inode's change time still moves.
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            kest::test::WriteFile(path, content, st.st_mode & 07777);
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        };
        // The group file is held back until the user files are written and, where the case asks
        // for it, looked up and set back in time, so that these steps come before the groups
        // change.
        for (const auto &[path, content] : c.files) {
            if (path != "/etc/group") {
                write(path, content);
            }
        }
        if (c.userLookupFirst) {
            ASSERT_EQ(KESTUserGet("alice", &user), 0);
        }
        if (c.userSetBackdated) {
            for (const char *suffix : {"name", "uid", "shadow", "misc", "smb", "appprivilege"}) {
                // The user set's files get the sources' old time, so their modification times do
                // not show that the set was rebuilt since the groups were read.
                const std::string file = std::string("/tmp/.db.user.") + suffix + ".3827";
                struct timespec past[2] = {{kest::test::kSourceTime, 0},
                                           {kest::test::kSourceTime, 0}};
                ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), past, 0), 0) << file;
            }
        }
        if (c.files.count("/etc/group") != 0) {
            write("/etc/group", c.files.at("/etc/group"));
        }
        KESTUserFree(user);
        // This open has the old records at hand and may keep some of them. Its result is copied
        // out before the files are removed.
        ASSERT_TRUE(OpenDefault()) << std::hex << QLIBCErrGet();
        const auto names = records(".name");
        const auto ids = records(".id");
        const auto descriptions = records(".desc");
        // With the live files gone there is no old record to keep, so the rebuild has to take
        // everything from the sources.
        for (const char *suffix : {".name", ".id", ".desc"}) {
            ASSERT_EQ(unlink(Live(suffix).c_str()), 0);
        }
        ASSERT_EQ(KESTGroupDBRebuild(), 0);
        // A difference here means that a record was kept which the change should have renewed or
        // removed.
        EXPECT_EQ(names, records(".name"));
        EXPECT_EQ(ids, records(".id"));
        EXPECT_EQ(descriptions, records(".desc"));
    }
}
