// Share records read from smb.conf sections: access type, lists, encryption,
// attributes, empty and invalid sections, and name types.

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_szhash.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The tests hand pairs straight to ShareAllocFromConf, so no smb.conf text is parsed here. A
// record from From or AtPath belongs to the caller, who frees it with KESTShareFree; a refused
// section gives null and leaves its reason in QLIBCErrGet.
class ShareConf : public kest::test::ShareTest {
protected:
    // The record of a section with these pairs, or null.
    static KESTSHARE *From(const std::string &name, const Pairs &pairs)
    {
        PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
        for (const auto &[key, value] : pairs) {
            QLIBCSzHashSetValue(&hash, key.c_str(), value.c_str());
        }
        KESTSHARE *share = ShareAllocFromConf(name.c_str(), hash);
        // The hash goes before the record is looked at, so the record must own its texts. Callers
        // read the error state after this, so freeing must not disturb it either.
        QLIBCSzHashFree(hash);
        return share;
    }

    // The same with a path added.
    static KESTSHARE *AtPath(const std::string &name, Pairs pairs)
    {
        // The pairs come by value, so the path is added to a copy and the case's own table stays
        // as it was.
        pairs.emplace_back("path", "/volume1/x");
        return From(name, pairs);
    }
};

}  // namespace

TEST_F(ShareConf, AccessTypeComesFromTheListsNamingUsersBeforeGuestOk)
{
    struct Case {
        const char *what;
        Pairs pairs;
        int type;
    };
    // The read list gives 1, the write list 2, and invalid users 4, which wins over a write list
    // naming the same group. @USERS matches in any case, but @users2 does not match by its
    // beginning, so guest ok and writeable decide. In the last row yes and yes would give 2, so
    // the 4 must come from forbidden.
    const Case cases[] = {
        {"write list with @users",
         {{"write list", "@users,bob"}, {"guest ok", "no"}, {"writeable", "no"}},
         2},
        {"invalid users first",
         {{"invalid users", "@users"},
          {"write list", "@users"},
          {"guest ok", "yes"},
          {"writeable", "yes"}},
         4},
        {"read list",
         {{"read list", "alice,@USERS"}, {"guest ok", "yes"}, {"writeable", "yes"}},
         1},
        {"a group that does not exist",
         {{"read list", "@users2"}, {"guest ok", "no"}, {"writeable", "no"}},
         4},
        {"guest ok and writeable",
         {{"read list", "alice"}, {"guest ok", "yes"}, {"writeable", "yes"}},
         2},
        {"forbidden takes the invalid users' place",
         {{"forbidden", "@users"},
          {"invalid users", "bob"},
          {"guest ok", "yes"},
          {"writeable", "yes"}},
         4},
    };
    for (const Case &c : cases) {
        KESTSHARE *share = AtPath("Data", c.pairs);
        ASSERT_NE(share, nullptr) << c.what << std::hex << QLIBCErrGet();
        EXPECT_EQ(share->accessType, c.type) << c.what;
        KESTShareFree(share);
    }
}

TEST_F(ShareConf, AnUnknownGuestOkPairReadsAsReadOnlyAndIsLogged)
{
    // Writing without guest access is a pair that no access type stands for. The record still
    // loads, with the narrower type.
    KESTSHARE *share =
        From("Data", {{"path", "/volume1/Data"}, {"guest ok", "no"}, {"writeable", "yes"}});
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->accessType, KEST_SHARE_ACCESS_RO);
    KESTShareFree(share);
    EXPECT_TRUE(kest::test::LoggedEnding(
        LOG_ERR, "errno=32768 unknown error!! guest ok = no, writeable = yes"));
    // Neither key is set, so both print as NULL; missing pairs end as read-only just like
    // contradictory ones.
    share = From("Data", {{"path", "/volume1/Data"}});
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->accessType, KEST_SHARE_ACCESS_RO);
    KESTShareFree(share);
    EXPECT_TRUE(kest::test::LoggedEnding(
        LOG_ERR, "errno=3328 unknown error!! guest ok = NULL, writeable = NULL"));
}

TEST_F(ShareConf, ListsAreCleanedAgainstTheAccounts)
{
    KESTSHARE *share = From("Data", {{"path", "/volume1/Data"},
                                     {"invalid users", "nobody,ghost,Carol@LDAP,nobody"},
                                     {"write list", "BOB,bob,@STAFF"},
                                     {"read list", "nobody,nobody"},
                                     {"comment", "kept as it is"}});
    ASSERT_NE(share, nullptr);
    // Names are lower-cased, and nobody, unknown accounts and repeats fall out: ghost is gone, and
    // BOB,bob counts once.
    EXPECT_STREQ(share->szInvalidUsers, "carol@ldap");
    EXPECT_STREQ(share->szWriteList, "bob,@staff");
    // A list with nothing left is an empty string, not null, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(share->szReadList, "");
    EXPECT_STREQ(share->szComment, "kept as it is");
    KESTShareFree(share);
}

TEST_F(ShareConf, EncryptionSetsStateAndBrowseableExceptOnServiceShares)
{
    kest::test::ShareServices services;
    services.ServiceIds() = {{"photo", 2}};
    struct Case {
        const char *name;
        Pairs pairs;
        uint32_t state;
        int browseable;
        uint32_t autodecrypt;
        uint32_t keyLength;
    };
    // State 2 is encrypted and open, 3 encrypted and locked. yes and show set browseable to 1 and
    // hide sets it to 0, against the pair given. An unknown word such as maybe leaves the state at
    // 0 and browseable to its own pair. Without an encryption pair, automatic decryption and key
    // length are ignored, and a length of 17 falls back to 32. photo is a service's share, so its
    // three pairs have no effect.
    const Case cases[] = {
        {"a", {{"encryption", "yes"}, {"browseable", "no"}}, 2, 1, 0, 32},
        {"a", {{"encryption", "hide"}, {"browseable", "yes"}}, 2, 0, 0, 32},
        {"a", {{"encryption", "show"}, {"browseable", "no"}, {"lenEncKey", "16"}}, 3, 1, 0, 16},
        {"a", {{"encryption", "no"}, {"autodecrypt", "yes"}}, 3, 0, 4, 32},
        {"a", {{"encryption", "maybe"}, {"browseable", "no"}, {"autodecrypt", "yes"}}, 0, 0, 4, 32},
        {"a", {{"autodecrypt", "yes"}, {"lenEncKey", "16"}}, 0, 1, 0, 32},
        {"a", {{"encryption", "hide"}, {"lenEncKey", "17"}}, 2, 0, 0, 32},
        {"photo",
         {{"encryption", "hide"}, {"lenEncKey", "16"}, {"autodecrypt", "yes"}},
         0,
         1,
         0,
         32},
    };
    for (const Case &c : cases) {
        KESTSHARE *share = AtPath(c.name, c.pairs);
        ASSERT_NE(share, nullptr);
        // The first pair labels the case, so a row in this table needs at least one.
        std::string what = std::string(c.name) + " " + c.pairs[0].second;
        EXPECT_EQ(share->flags & KEST_SHARE_ENC_MASK, c.state) << what;
        EXPECT_EQ(share->browseable, c.browseable) << what;
        EXPECT_EQ(share->flags & KEST_SHARE_AUTODECRYPT, c.autodecrypt) << what;
        EXPECT_EQ(share->cbEncKey, c.keyLength) << what;
        KESTShareFree(share);
    }
}

TEST_F(ShareConf, OnlyAnExactYesSetsAnAttributeAndNamesPresetSome)
{
    kest::test::ShareServices services;
    services.ServiceIds() = {{"photo", 2}};
    struct Case {
        const char *name;
        Pairs pairs;
        uint32_t flags;
        int32_t ftp;
        int browseable;
    };
    // 0x7E0 is six neighbouring bits, one for each attribute set to yes. For ftp, list and
    // download make 5 and modify is 2, so the three are separate bits. Music, HOMES and photo get
    // mediaindex by name, which mediaindex = no does not take back; photos shows that the whole
    // name must match.
    const Case cases[] = {
        {"a", {{"fileindex", "Yes"}, {"mediaindex", "YES"}, {"browseable", "No"}}, 0, 0, 1},
        {"a",
         {{"fileindex", "yes"},
          {"mediaindex", "yes"},
          {"edit kestacl", "yes"},
          {"enable recycle bin", "yes"},
          {"recycle bin admin only", "yes"},
          {"hide unreadable", "yes"},
          {"browseable", "no"}},
         0x7E0,
         0,
         0},
        {"a", {{"ftp disable list", "yes"}, {"ftp disable download", "yes"}}, 0, 5, 1},
        {"a", {{"ftp disable modify", "yes"}, {"ftp disable list", "no"}}, 0, 2, 1},
        {"Music", {{"mediaindex", "no"}}, KEST_SHARE_MEDIAINDEX, 0, 1},
        {"HOMES", {}, KEST_SHARE_MEDIAINDEX, 0, 1},
        {"photo", {}, KEST_SHARE_MEDIAINDEX | KEST_SHARE_SERVICE, 0, 1},
        {"photos", {}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        KESTSHARE *share = AtPath(c.name, c.pairs);
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->flags, c.flags) << c.name;
        EXPECT_EQ(share->ftpRestrict, c.ftp) << c.name;
        EXPECT_EQ(share->browseable, c.browseable) << c.name;
        KESTShareFree(share);
    }
    // This comes after the table because the setting adds the ACL flag, and rows that expect flags
    // of 0 would fail.
    kest::test::WriteDefaults({"support_usb_volume"});
    KESTSHARE *share = AtPath("a", {});
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->flags, static_cast<uint32_t>(KEST_SHARE_EDIT_ACL))
        << "every share may edit ACLs";
    KESTShareFree(share);
}

TEST_F(ShareConf, AnEmptySectionOrAnInvalidRecordGivesNone)
{
    struct Case {
        const char *what;
        const char *name;
        Pairs pairs;
        int code;
    };
    const Case cases[] = {
        {"no pairs", "a", {}, QLIB_ERR_BAD_PARAMETER},
        {"no path", "a", {{"comment", "x"}}, QLIB_ERR_BAD_PARAMETER},
        {"relative path", "a", {{"path", "volume1/x"}}, QLIB_ERR_NOT_ON_VOLUME},
        {"bad name", "a]b", {{"path", "/volume1/x"}}, QLIB_ERR_BAD_SHARE_NAME},
    };
    for (const Case &c : cases) {
        // The first two rows expect the same code, so without the reset the second could pass on
        // what the first left behind.
        QLIBCErrSetCode(0);
        EXPECT_EQ(From(c.name, c.pairs), nullptr) << c.what;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.what;
    }
    EXPECT_EQ(ShareAllocFromConf(nullptr, nullptr), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareConf, AShareWithoutCommentAndListsTakesOnlyNameAndPath)
{
    KESTSHARE *share =
        From("Data", {{"path", "/volume1/Data"}, {"comment", ""}, {"read list", "ghost"}});
    ASSERT_NE(share, nullptr);
    // Data takes 4 bytes, /volume1/Data 13, and each a closing NUL: 19 beyond the fixed part. The
    // empty comment and the read list, emptied because ghost is no account, add nothing, not even
    // a NUL.
    EXPECT_EQ(share->cbRecord, KEST_SHARE_FIXED_SIZE + 4 + 13 + 2);
    KESTShareFree(share);
}

TEST_F(ShareConf, NameTypesByPrefixReservedNamesAndSupportedServices)
{
    kest::test::WriteDefaults({"supportweb", "supportitunes", "supportwatchpost"});
    struct Case {
        const char *name;
        int type;
    };
    // usbshare counts by its beginning, usbbackup as a whole name. Case matters: homes is
    // reserved, Homes is not. In these rows an @ makes a name reserved when text follows the last
    // one, so @a@b is and @a@ is not. web, music and watchpost get type 1 through the settings
    // written above.
    const Case cases[] = {
        {"usbshare1-2", 0x0A},
        {"usbshare", 0x0A},
        {"usbbackup", 0x0A},
        {"usbbackups", 0},
        {"satashare1", 0x12},
        {"satabackup", 0x12},
        {"homes", 0x02},
        {"Homes", 0},
        {"global", 0x02},
        {"printers", 0x02},
        {"a@b", 0x02},
        {"@a", 0x02},
        {"@a@", 0},
        {"@", 0},
        {"@a@b", 0x02},
        {"lost+found", 0x02},
        {"web", 0x01},
        {"Web", 0},
        {"music", 0x01},
        {"video", 0},
        {"photo", 0},
        {"NetBackup", 0},
        {"watchpost", 0x01},
        {"Data", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESTShareNameTypeGet(c.name), c.type) << c.name;
    }
    EXPECT_EQ(KESTShareNameTypeGet(nullptr), -1);
    int type = 0;
    EXPECT_EQ(KESTShareNameIsExternal("usbshare1", &type), 1);
    EXPECT_EQ(type, 0x0A);
    EXPECT_EQ(KESTShareNameIsExternal("satashare1", nullptr), 1);
    EXPECT_EQ(KESTShareNameIsExternal("Data", &type), 0);
    // type held 0x0A from usbshare1, so the 0 shows that the type is written for an ordinary name
    // too.
    EXPECT_EQ(type, 0);
    EXPECT_EQ(KESTShareNameIsExternal(nullptr, &type), 0);
}

TEST_F(ShareConf, AModelWithoutInternalDisksHasOnlyExternalNames)
{
    kest::test::WriteSettings("/etc.defaults/kestinfo.conf",
                              {{"maxdisks", "0"}, {"supportweb", "yes"}});
    // Without internal disks even a supported service's name loses its own type and becomes 0x08,
    // like an ordinary name.
    EXPECT_EQ(KESTShareNameTypeGet("web"), 0x08);
    EXPECT_EQ(KESTShareNameTypeGet("Data"), 0x08);
    EXPECT_EQ(KESTShareNameTypeGet("satashare1"), 0x12);
    // External is more than one bit: 0x08 and 0x12 have none in common, yet names of both types
    // count.
    EXPECT_EQ(KESTShareNameIsExternal("Data", nullptr), 1);
}
