/*
 * Checks the functions that work on their arguments alone, with no database opened: telling an
 * account's kind from its name, packing a record into one block, and splitting passwd and shadow
 * lines into the C library's structures. The tests carry one pointer through several calls, so
 * each call meets the block the one before it left and must refill, grow or keep it. Failures
 * return -1 and leave their reason in QLIBCErrGet, which has to be read before the next call.
 * Records are released with KESTUserFree, unpacked entries with free.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kest_user.h"
#include "qlib_err.h"

TEST(UserKind, TheNameTellsLocalDomainAndLdapAccountsApart)
{
    struct Case {
        const char *name;
        int kind;
    };
    // A backslash decides before an @, whichever comes first, so both mixed names are domain
    // accounts. An empty name counts as local, while a null one gives 0.
    const Case cases[] = {
        {"DOM\\bob", KEST_USER_KIND_DOMAIN},
        {"carol@ldap", KEST_USER_KIND_LDAP},
        {"DOM\\x@y", KEST_USER_KIND_DOMAIN},
        {"x@DOM\\y", KEST_USER_KIND_DOMAIN},
        {"alice", KEST_USER_KIND_LOCAL},
        {"", KEST_USER_KIND_LOCAL},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESTUserKindGet(c.name), c.kind) << (c.name ? c.name : "(null)");
    }
}

TEST(UserRecord, TextsArePackedInOneAllocationAndAbsentOnesReadEmpty)
{
    KESTUSER *user = nullptr;
    ASSERT_EQ(KESTUserAlloc(&user, "alice", "$1$x$y", 1026, 100, nullptr, "/home/alice", "/bin/sh",
                            20000, 7, nullptr),
              0);
    EXPECT_STREQ(user->szName, "alice");
    EXPECT_STREQ(user->szPassword, "$1$x$y");
    EXPECT_STREQ(user->szGecos, "");
    EXPECT_STREQ(user->szHome, "/home/alice");
    EXPECT_STREQ(user->szShell, "/bin/sh");
    EXPECT_STREQ(user->szSettings, "");
    EXPECT_EQ(user->uid, 1026u);
    EXPECT_EQ(user->gid, 100u);
    EXPECT_EQ(user->expireDay, 20000);
    EXPECT_EQ(user->fCannotChangePassword, 1u) << "a flag is 0 or 1";
    EXPECT_EQ(user->kind, static_cast<uint32_t>(KEST_USER_KIND_LOCAL));
    EXPECT_EQ(user->settingsNumber, 0u);
    // Each text given counts with its NUL: "alice" 6, the password 7, the home 12 and the shell 8,
    // 33 bytes after the structure. The two null texts add nothing.
    const size_t packed = sizeof(KESTUSER) + 6 + 7 + 12 + 8;
    EXPECT_EQ(user->cbAlloc, packed);
    const char *base = reinterpret_cast<const char *>(user);
    // Both point at the final NUL of the block, so a reader gets an empty string and not a null
    // pointer.
    EXPECT_EQ(user->szGecos, base + packed - 1) << "absent texts share the last NUL";
    EXPECT_EQ(user->szSettings, base + packed - 1);

    // Refilled in place with shorter texts: the block stays, every text fits.
    KESTUSER *before = user;
    // These texts need 8, 2, 2, 8 and 2 bytes, 22 in all, and fit in the 33 there are. cbAlloc
    // tells the size of the block and not its use, so it does not shrink. The kind is worked out
    // anew from the new name.
    ASSERT_EQ(KESTUserAlloc(&user, "DOM\\bob", nullptr, 1, 2, "g", "/", "/bin/sh", -1, 0, "s"), 0);
    EXPECT_EQ(user, before);
    EXPECT_EQ(user->cbAlloc, packed);
    EXPECT_STREQ(user->szName, "DOM\\bob");
    EXPECT_STREQ(user->szPassword, "");
    EXPECT_STREQ(user->szSettings, "s");
    EXPECT_EQ(user->kind, static_cast<uint32_t>(KEST_USER_KIND_DOMAIN));

    // Grown for longer texts.
    std::string home(5000, 'h');
    // Here 4 bytes for "bob" and 5001 for the home exceed the old block. Growing may move the
    // record, so its address is not compared; the new size is exact, without spare room.
    ASSERT_EQ(
        KESTUserAlloc(&user, "bob", nullptr, 1, 2, nullptr, home.c_str(), nullptr, -1, 0, nullptr),
        0);
    EXPECT_EQ(user->szHome, home);
    EXPECT_EQ(user->cbAlloc, sizeof(KESTUSER) + 4 + home.size() + 1);
    KESTUserFree(user);
}

TEST(UserRecord, RefusesAMissingNameAndTextsOfTheRecordItRefills)
{
    KESTUSER *user = nullptr;
    EXPECT_EQ(KESTUserAlloc(nullptr, "a", nullptr, 0, 0, nullptr, nullptr, nullptr, -1, 0, nullptr),
              -1);
    EXPECT_EQ(
        KESTUserAlloc(&user, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, -1, 0, nullptr),
        -1);
    EXPECT_EQ(KESTUserAlloc(&user, "", nullptr, 0, 0, nullptr, nullptr, nullptr, -1, 0, nullptr),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The refused calls allocated nothing, so there is nothing to free at this point.
    EXPECT_EQ(user, nullptr);

    ASSERT_EQ(
        KESTUserAlloc(&user, "alice", "pw", 1, 2, "gecos", "/home", "/bin/sh", -1, 0, nullptr), 0);
    // The password passed in lies inside the block about to be refilled, where writing the new
    // texts could overwrite it before it is copied. The call is refused before the record changes.
    EXPECT_EQ(KESTUserAlloc(&user, "bob", user->szPassword, 1, 2, nullptr, nullptr, nullptr, -1, 0,
                            nullptr),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_STREQ(user->szName, "alice") << "the record is left as it was";
    KESTUserFree(user);
    KESTUserFree(nullptr);
}

TEST(UserEntries, StoredLinesUnpackIntoTheCLibrarysEntries)
{
    struct passwd *pw = nullptr;
    size_t cbPw = 0;
    ASSERT_EQ(KESTUserDBPasswdUnpack("alice:x:1026:100:Alice:/home/alice:/bin/sh", &pw, &cbPw), 0);
    EXPECT_STREQ(pw->pw_name, "alice");
    EXPECT_STREQ(pw->pw_passwd, "x");
    EXPECT_EQ(pw->pw_uid, 1026u);
    EXPECT_EQ(pw->pw_gid, 100u);
    EXPECT_STREQ(pw->pw_gecos, "Alice");
    EXPECT_STREQ(pw->pw_dir, "/home/alice");
    EXPECT_STREQ(pw->pw_shell, "/bin/sh");
    // The line has its seven fields, the last three empty. An id of -1 is accepted and becomes
    // 4294967295 in the unsigned uid.
    ASSERT_EQ(KESTUserDBPasswdUnpack("carol@ldap:x:-1:-1:::", &pw, &cbPw), 0)
        << "an LDAP user's line";
    EXPECT_EQ(pw->pw_uid, 0xFFFFFFFFu);
    EXPECT_STREQ(pw->pw_shell, "");

    struct Case {
        const char *line;
        int code;
    };
    // Exactly seven fields are required: the first row has six, and the closing colon of the
    // second makes eight. Both ids must be numbers and may not be empty. An empty name has an
    // error code of its own.
    const Case bad[] = {
        {"alice:x:1026:100:Alice:/home/alice", QLIB_ERR_BAD_FORMAT},
        {"alice:x:1026:100:Alice:/home/alice:/bin/sh:", QLIB_ERR_BAD_FORMAT},
        {":x:1026:100:Alice:/home/alice:/bin/sh", QLIB_ERR_BAD_USER_RECORD},
        {"alice:x:uid:100:Alice:/home/alice:/bin/sh", QLIB_ERR_BAD_FORMAT},
        {"alice:x:1026::Alice:/home/alice:/bin/sh", QLIB_ERR_BAD_FORMAT},
    };
    for (const Case &c : bad) {
        EXPECT_EQ(KESTUserDBPasswdUnpack(c.line, &pw, &cbPw), -1) << c.line;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.line;
    }
    // One free for all the calls above: the failed ones too must leave pw pointing at a block that
    // can be released.
    free(pw);

    struct spwd *sp = nullptr;
    size_t cbSp = 0;
    // Nine fields, with the minimum and the last three empty. An empty number reads as -1, which
    // keeps it apart from a real 0.
    ASSERT_EQ(KESTUserDBShadowUnpack("bob:$1$s$h:18000::99999:7:::", &sp, &cbSp), 0);
    EXPECT_STREQ(sp->sp_namp, "bob");
    EXPECT_STREQ(sp->sp_pwdp, "$1$s$h");
    EXPECT_EQ(sp->sp_lstchg, 18000);
    EXPECT_EQ(sp->sp_min, -1) << "empty numbers read as -1";
    EXPECT_EQ(sp->sp_max, 99999);
    EXPECT_EQ(sp->sp_warn, 7);
    EXPECT_EQ(sp->sp_inact, -1);
    EXPECT_EQ(sp->sp_expire, -1);
    EXPECT_EQ(sp->sp_flag, 0u) << "an empty flag reads as 0";
    // Eight fields, one short of the nine required. The next line has all nine but a word for the
    // minimum, and the one after it has an empty name.
    EXPECT_EQ(KESTUserDBShadowUnpack("bob:x:1:2:3:4:5:6", &sp, &cbSp), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    EXPECT_EQ(KESTUserDBShadowUnpack("bob:x:1:two:3:4:5:6:", &sp, &cbSp), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    EXPECT_EQ(KESTUserDBShadowUnpack(":x:::::::", &sp, &cbSp), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_USER_RECORD);
    free(sp);

    EXPECT_EQ(KESTUserDBShadowUnpack(nullptr, &sp, &cbSp), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}
