/*
 * Checks how a comma-separated list of names is reduced to existing accounts and groups, one entry
 * for each, in their stored form. The fixture opens the user and group databases and lends them to
 * two forms of Clean: one calls the library with the handles, the other uses a context prepared
 * once for many lists. Both hand their return code to Outcome, which turns a list or an error into
 * one string, so a table needs a single column for either. The output buffer belongs to the
 * fixture and is passed again on each call, so its reuse is exercised too.
 */
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "accounts/user_valid_list.h"
#include "shares/sandboxed/account_fixture.h"
#include "kest_group.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "shares/sandboxed/services_doubles.h"
#include "support/appliance/appliance.h"

namespace {

using kest::test::AccountTest;

class ValidUserList : public AccountTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the databases are open just while its
        // environment exists.
        AccountTest::SetUp();
        users_ = KESTUserDBOpenDefault();
        groups_ = KESTGroupDBOpenDefault();
        ASSERT_NE(users_, nullptr);
        ASSERT_NE(groups_, nullptr);
    }
    void TearDown() override
    {
        KESTUserDBClose(users_);
        KESTGroupDBClose(groups_);
        // The buffer comes from the library or from strdup, or is still null, which free accepts.
        free(out_);
        AccountTest::TearDown();
    }

    // The cleaned list, or "<failed 0x....>".
    std::string Clean(const char *list, bool withGroups)
    {
        return Outcome(
            KESTUserGetValidUserList2(list, &out_, &size_, withGroups ? groups_ : nullptr, users_));
    }
    // The same with settings asked once for many lists.
    std::string Clean(const char *list, const kest::shares::ValidListContext &context)
    {
        return Outcome(kest::shares::ValidListFromText(list, &out_, &size_, context));
    }

    // Must run directly after the library call, as it reads the error code that call left. The
    // code is printed with at least four hex digits, such as 0x4000.
    std::string Outcome(int rc)
    {
        if (rc != 0) {
            char failed[32];
            snprintf(failed, sizeof failed, "<failed 0x%04X>", QLIBCErrGet());
            return failed;
        }
        // size_ describes the buffer and not the text: after a longer list it may exceed what the
        // present one needs, but it must cover the text and its NUL.
        EXPECT_GE(size_, strlen(out_) + 1);
        return out_;
    }

    KEST_USER_DB *users_ = nullptr;
    KEST_GROUP_DB *groups_ = nullptr;
    char *out_ = nullptr;
    size_t size_ = 0;
};

}  // namespace

namespace {

struct CleanCase {
    const char *list;
    bool withGroups;
    const char *expected;
};
// In the first row BOB repeats bob, while nobody, the empty entry and ghost are dropped; Alice and
// @STAFF take their stored case. Nothing left over is still a success with an empty list. Without
// a group database one group entry fails the whole list instead of being skipped.
const CleanCase kCleanCases[] = {
    {"bob,BOB,nobody,,Alice,@STAFF,ghost", true, "bob,alice,@staff"},
    {"ghost,,phantom", true, ""},
    {"", true, ""},
    {"NOBODY,Nobody", true, ""},
    {"@users,@USERS,@nogroup,@ghosts", true, "@users,@nogroup"},
    {"carol@LDAP,alice", false, "carol@ldap,alice"},
    {"ghost,GHOST,alice", false, "alice"},
    {"alice,@staff", false, "<failed 0x4000>"},
};

}  // namespace

TEST_F(ValidUserList, KeepsAccountsInTheirStoredFormOnceEach)
{
    for (const CleanCase &c : kCleanCases) {
        EXPECT_EQ(Clean(c.list, c.withGroups), c.expected) << c.list;
    }
}

// A build cleans every share's lists with the settings asked once and keeps
// what it learnt of each name: a list must still come out as alone, also
// where an earlier one held the same name in another case or a failure.
TEST_F(ValidUserList, ListsCleanedWithOneContextComeOutAsEachAlone)
{
    const kest::shares::ValidListContext withGroups =
        kest::shares::ValidListContextGet(groups_, users_);
    const kest::shares::ValidListContext alone = kest::shares::ValidListContextGet(nullptr, users_);
    // The second pass runs when each context has already met every name of its lists, so answers
    // now drawn from what it kept must equal the first ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (const CleanCase &c : kCleanCases) {
            EXPECT_EQ(Clean(c.list, c.withGroups ? withGroups : alone), c.expected)
                << c.list << " in pass " << pass;
        }
    }
}

TEST_F(ValidUserList, AFailureLeavesTheCallersBufferUntouched)
{
    out_ = strdup("untouched");
    size_ = strlen(out_) + 1;
    // bob is valid and comes before the group that fails, yet no part of the result may reach the
    // buffer. Its size stays 10: nine letters and the NUL.
    EXPECT_EQ(KESTUserGetValidUserList2("bob,@STAFF", &out_, &size_, nullptr, users_), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    EXPECT_STREQ(out_, "untouched");
    EXPECT_EQ(size_, 10u);
    EXPECT_EQ(KESTUserGetValidUserList2("bob", &out_, &size_, nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_STREQ(out_, "untouched");
}

TEST_F(ValidUserList, DomainNamesCountOnlyWhileAMemberRunsSamba)
{
    kest::test::WriteFile("/usr/kest/etc/private/.db.domain_user", "");
    struct Case {
        bool member, samba, cacheDue;
        const char *expected;
    };
    // In the fourth row dom\ZED is still dropped as a repetition of DOM\zed, so case is ignored
    // even where names are taken as written. In the last row the double knows DOM\ZED alone, so
    // DOM\nobody and the domain group go.
    const Case cases[] = {
        {false, false, false, "alice"},
        {false, true, false, "alice"},
        {true, false, true, "alice"},
        // Taken as written while the domain lists are due for a refresh.
        {true, true, true, "DOM\\zed,DOM\\nobody,@DOM\\admins,alice"},
        {true, true, false, "DOM\\Zed,alice"},
    };
    for (const Case &c : cases) {
        kest::test::ServicesDoubles doubles;
        doubles.State() = {c.member, c.samba, c.cacheDue, {{"DOM\\ZED", "DOM\\Zed"}}, "", {}};
        std::string what =
            std::to_string(c.member) + std::to_string(c.samba) + std::to_string(c.cacheDue);
        EXPECT_EQ(Clean("DOM\\zed,DOM\\nobody,@DOM\\admins,alice,dom\\ZED", true), c.expected)
            << what;
        // The size is checked first, so a shorter list of calls fails the comparison instead of
        // being read past its end.
        EXPECT_EQ(doubles.Calls().size() >= 3 ? doubles.Calls()[2] : "", "WINIQuery1") << what;
    }
}

TEST_F(ValidUserList, AnArrayIsCleanedAgainstTheLiveDatabases)
{
    // The array has no count; the null pointer ends it.
    const char *names[] = {"BOB", "bob", "Alice", "ghost", nullptr};
    ASSERT_EQ(KESTUserGetValidUserList(names, &out_, &size_), 0);
    EXPECT_STREQ(out_, "bob,alice");
    const char *withGroup[] = {"alice", "@staff", nullptr};
    // No group database can be passed here, and a group entry is refused as in a list cleaned
    // without one.
    EXPECT_EQ(KESTUserGetValidUserList(withGroup, &out_, &size_), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT);
    EXPECT_EQ(KESTUserGetValidUserList(nullptr, &out_, &size_), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}
