/*
 * Checks the group database from its text sources to the records on disk. The fixture supplies the
 * sources; a test changes one, opens the default set, which builds or renews the live files when
 * needed, and reads single records back from them. The inode of a live file tells whether a new
 * set has replaced the old one. Two tests step around the default open: one builds a set under its
 * own path to see the build fail, the other calls the rebuild directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "account_fixture.h"
#include "kest_group.h"
#include "qlib_err.h"
#include "support/appliance.h"
#include "support/bdb_dump.h"

namespace {

using kest::test::AccountTest;

// The suffix carries its own dot: ".name" gives "/tmp/.db.group.name.3827".
std::string Live(const std::string &suffix)
{
    return "/tmp/.db.group" + suffix + ".3827";
}

// The open is wanted for its effect on the live files, so the handle is closed at once and only
// whether there was one is reported.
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
        // This key is stored with its NUL and the sync time key without one, which is why only the
        // first goes through Z.
        EXPECT_EQ(IntRecord(Live(suffix), kest::test::Z("#KEST@DEPRECATED")), 0) << suffix;
        EXPECT_EQ(IntRecord(Live(suffix), "#KEST@SYNC@TIME"), kest::test::kSourceTime) << suffix;
    }
    EXPECT_EQ(TextRecord(Live(".name"), "STAFF"), kest::test::Z("staff:x:1000:alice"));
    EXPECT_EQ(TextRecord(Live(".name"), "USERS"), kest::test::Z("users:x:100:alice,bob"));
    EXPECT_EQ(TextRecord(Live(".name"), "NOGROUP"), kest::test::Z("nogroup:x:65534:"));
    // The id file is keyed by the gid padded with zeros to 16 digits, and its value is the
    // upper-case key of the name file.
    EXPECT_EQ(TextRecord(Live(".id"), "0000000000001000"), kest::test::Z("STAFF"));
    EXPECT_EQ(TextRecord(Live(".desc"), "STAFF"), kest::test::Z("staff:The staff"));
    // Comes from the marker line of /etc/group, not from the highest gid listed there, 65534.
    EXPECT_EQ(IntRecord(Live(".id"), "#CURRENT_GID"), 70000);

    KEST_GROUP_DB *db = KESTGroupDBOpenDefault();
    ASSERT_NE(db, nullptr);
    char stored[16];
    // The lookup takes the upper-case name with its length, no NUL counted, and hands back the
    // name as the source spells it.
    EXPECT_EQ(KESTGroupDBCheckExists(db, "STAFF", 5, stored, sizeof stored), 1);
    EXPECT_STREQ(stored, "staff");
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
    // The added accounts get shadow lines as well as passwd lines, like the regular accounts of
    // the fixture.
    Rewrite("/etc/shadow", kest::test::kAccountFiles.at("/etc/shadow") +
                               "\xC4\xB1van:x:18000:0:99999:7:::\nalicex:x:18000:0:99999:7:::\n");
    Rewrite("/etc/group", "crew:x:2002:IVAN,alicex\n");
    ASSERT_TRUE(OpenDefault()) << std::hex << QLIBCErrGet();
    // The source line has 23 bytes and the record 24 before its NUL, because the dotless i takes
    // two bytes in UTF-8.
    EXPECT_EQ(TextRecord(Live(".name"), "CREW"), kest::test::Z("crew:x:2002:\xC4\xB1van,alicex"));
}

TEST_F(GroupDatabase, AGroupOfGroupsOrAMalformedGidFailsTheBuild)
{
    ASSERT_TRUE(OpenDefault());
    ino_t live = Inode(Live(".name"));
    // One bad line for each case: a member that is itself a group, a gid that is not a number, and
    // an empty gid.
    const char *lines[] = {"admins:x:101:alice,@x\n", "admins:x:abc:alice\n", "admins:x::alice\n"};
    for (const char *line : lines) {
        Rewrite("/etc/group", kest::test::kAccountFiles.at("/etc/group") + line);
        KEST_GROUP_DB *db = nullptr;
        // A path of its own keeps this build away from the live set. The files are removed at the
        // end of each round so that the next open starts from nothing again and returns 1.
        ASSERT_EQ(KESTGroupDBOpen(&db, "/tmp/group-build-test"), 1);
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTGroupDBBuild(db), -1) << line;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT) << line;
        KESTGroupDBClose(db);
        unlink("/tmp/group-build-test.name.3827");
        unlink("/tmp/group-build-test.id.3827");
        unlink("/tmp/group-build-test.desc.3827");

        // The source has changed since the live set was built, yet the open must still hand out
        // that old set; the unchanged inode shows that nothing took its place.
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
    // A description line without a colon is logged and left out while the build goes on, unlike a
    // malformed group line, which fails it.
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
    // Only the time changes here, not the content, and that alone must bring a new set.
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
    // The marker counts from 65536 to 95536, both ends included, and is stored as it stands. Just
    // outside, as with 95537, or with no marker, the highest gid in the file is taken: 65534 of
    // nogroup.
    const Case cases[] = {
        {"#$_@GID__INDEX@_$70000$\n", 70000},
        {"#$_@GID__INDEX@_$65536$\n", 65536},
        {"#$_@GID__INDEX@_$95536$\n", 95536},
        {"#$_@GID__INDEX@_$1000$\n", 65534},
        {"#$_@GID__INDEX@_$95537$\n", 65534},
        {"", 65534},
    };
    for (const Case &c : cases) {
        Rewrite("/etc/group", std::string(c.marker) + "users:x:100:alice,bob\nnogroup:x:65534:\n");
        // Rebuilding directly makes every case build anew without relying on the check for a stale
        // set.
        ASSERT_EQ(KESTGroupDBRebuild(), 0) << c.marker << std::hex << QLIBCErrGet();
        EXPECT_EQ(IntRecord(Live(".id"), "#CURRENT_GID"), c.expected) << c.marker;
    }
}

TEST_F(GroupDatabase, LdapGroupsJoinTheNameDatabaseWhenBound)
{
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"ldapbinded", "yes"}});
    kest::test::WriteFile("/usr/kest/etc/private/ldap_group", "editors@ldap:\n");
    kest::test::WriteFile("/usr/kest/etc/private/ldap_user", "");
    ASSERT_TRUE(OpenDefault());
    // An LDAP group is stored with gid -1 and here with no members.
    EXPECT_EQ(TextRecord(Live(".name"), "EDITORS@LDAP"), kest::test::Z("editors@ldap:x:-1:"));

    ASSERT_EQ(unlink("/usr/kest/etc/private/ldap_group"), 0);
    // The new time on /etc/group makes the set stale, so the next open builds again, now without
    // the LDAP list.
    Touch("/etc/group");
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(TextRecord(Live(".name"), "EDITORS@LDAP"), "<absent>");
    // The missing list does not fail the build but is reported once through the log program that
    // SetUp replaced. As the calls of the whole test are compared, the first build must have
    // logged nothing.
    EXPECT_EQ(kest::test::StandInCalls(),
              std::vector<std::string>{"/usr/kest/bin/kestlogset1 sys err 0x1180050A"});
}
