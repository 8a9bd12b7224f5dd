// A share moved while one of its users swaps their folder for a link, or
// saves a file again: root never writes, reads or removes through the link,
// and the live share never serves a cut file.

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_file_copy.h"
#include "kest_share_change.h"
#include "qlib_err.h"
#include "shares/sandboxed/ea_copy_fixture.h"
#include "shares/sandboxed/remove_paths.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "path_parts.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/tree_sweep.h"
#include "support/appliance/tree_sweep_hook.h"
#include "tree_walk_seam.h"

using kest::test::Exists;
using kest::test::Listing;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

constexpr const char *kAclTool = "/usr/kest/bin/kestacltool";
// A folder of root's that links are pointed at.
constexpr const char *kPrivate = "/etc/kest-private";
// Where each destination the ACL tool was given leads.
constexpr const char *kAclTargets = "/.sandbox/acl-targets";

class MoveUnderAttack : public kest::test::ShareChangeTest {
protected:
    void SetUp() override
    {
        ShareChangeTest::SetUp();
        kest::test::LayRootCanary();
        ASSERT_EQ(mkdir(kPrivate, 0700), 0);
        WriteFile(std::string(kPrivate) + "/secret", "root's secret\n", 0600);
        LayShare();
    }

    // Root's folder is as it was: no file in it made, changed or removed.
    static void ExpectPrivateAlone()
    {
        EXPECT_EQ(Listing(kPrivate), (std::vector<std::string>{"secret"}));
        EXPECT_EQ(ReadFile(std::string(kPrivate) + "/secret"), "root's secret\n");
        EXPECT_TRUE(kest::test::RootCanaryIntact());
    }

    // The share's folder is the administrator's; d in it is the user's.
    static void LayShare()
    {
        ASSERT_TRUE(kest::test::RemovePaths(
            {"/volume1/share", "/volume2/share", "/volume2/@tmp", "/.sandbox/acted"}));
        ASSERT_EQ(mkdir("/volume1/share", 0777), 0);
        UserFile("/volume1/share/a.txt", "the user's a\n");
        ASSERT_EQ(mkdir("/volume1/share/d", 0755), 0);
        ASSERT_EQ(chown("/volume1/share/d", kest::test::kPlantingUser, 100), 0);
        UserFile("/volume1/share/d/.kest-canary", "the user's file\n");
        UserFile("/volume1/share/d/b1", "the user's b1\n");
        UserFile("/volume1/share/d/b2", "the user's b2\n");
        UserFile("/volume1/share/z.txt", "the user's z\n");
    }

    static void UserFile(const std::string &path, const std::string &content)
    {
        WriteFile(path, content);
        ASSERT_EQ(chown(path.c_str(), kest::test::kPlantingUser, 100), 0);
    }

    // The ACL tool, as the move runs it, lets the user act once when its
    // arguments start with `when`.
    static void ActAtAclCopy(const std::string &when, const std::string &act)
    {
        // A file is handed to the tool by descriptor: its path is where that
        // leads.
        kest::test::InstallStandIn(
            kAclTool, "readlink -f \"$3\" >> " + std::string(kAclTargets) +
                          "\ncase \"$1 $(readlink -f \"$2\") $(readlink -f \"$3\")\" in \"" + when +
                          "\"*) [ -e /.sandbox/acted ] || "
                          "{ touch /.sandbox/acted; " +
                          act + "; } ;; esac\nexit 0\n");
    }

    // The ACL tool was never given a file of root's to change.
    static void ExpectNoAclThroughTheLink()
    {
        for (const std::string &target : kest::test::FileLines(kAclTargets)) {
            EXPECT_NE(target.rfind(kPrivate, 0), 0u) << target;
        }
    }

    int Move()
    {
        KEST_COPY_OPTION option = {};
        return KESTShareMove("/volume1/share", "/volume2/share", KEST_SHARE_MOVE_ALL, &option);
    }
};

}  // namespace

TEST_F(MoveUnderAttack, TheTargetsFolderSwappedForALinkWhileAFileIsCarriedAgain)
{
    // Once the copy is in place (the folder's own ACL is copied), the user
    // saves their file again and points their folder of the live share at
    // /etc, where a file of root's has the same name.
    ActAtAclCopy("-copy /volume1/share /volume2/share",
                 "printf 'PLANTED BY 1025\\n' >> /volume1/share/d/.kest-canary; "
                 "mv /volume2/share/d /volume2/share/d.mine; ln -s /etc /volume2/share/d");
    int rc = Move();
    ASSERT_TRUE(Exists("/.sandbox/acted"));
    EXPECT_TRUE(kest::test::RootCanaryIntact()) << "returned " << rc;
    EXPECT_EQ(ReadFile("/volume1/share/d/.kest-canary"), "the user's file\nPLANTED BY 1025\n")
        << "the saved file has no other whole copy: it stays";
    EXPECT_EQ(ReadFile("/volume2/share/d.mine/.kest-canary"), "the user's file\n");
    EXPECT_EQ(ReadFile("/volume2/share/a.txt"), "the user's a\n");
}

TEST_F(MoveUnderAttack, TheSourcesFolderSwappedForALinkAfterItWasListed)
{
    // The first file of the share's folder is copied (its ACL with it): the
    // user points d, already listed as a folder, at a folder of root's.
    for (const char *file : {"/volume1/share/a.txt", "/volume1/share/z.txt"}) {
        SCOPED_TRACE(file);
        LayShare();
        ActAtAclCopy(std::string("-copy ") + file, std::string("[ ! -e /volume2/@tmp/share/d ] && "
                                                               "mv /volume1/share/d "
                                                               "/volume1/share/d.mine; ln -s ") +
                                                       kPrivate + " /volume1/share/d");
        int rc = Move();
        if (!Exists("/volume1/share/d.mine")) {
            continue;  // d came before this file
        }
        ExpectPrivateAlone();
        EXPECT_FALSE(Exists("/volume2/share/d/secret")) << "root's file read into the user's copy; "
                                                        << "returned " << rc;
        EXPECT_EQ(ReadFile("/volume1/share/d.mine/b1"), "the user's b1\n");
        return;
    }
    FAIL() << "no file came before d";
}

TEST_F(MoveUnderAttack, TheStagedCopysFolderSwappedForALinkDuringTheCopy)
{
    // The first file of d has arrived in the staged copy, whose folders the
    // user may rename: they point the copy's d at a folder of root's.
    ActAtAclCopy("-copy /volume1/share/d/", std::string("mv /volume2/@tmp/share/d "
                                                        "/volume2/@tmp/share/d.mine; ln -s ") +
                                                kPrivate + " /volume2/@tmp/share/d");
    int rc = Move();
    ASSERT_TRUE(Exists("/.sandbox/acted"));
    ExpectPrivateAlone();
    ExpectNoAclThroughTheLink();
    for (const char *file : {".kest-canary", "b1", "b2"}) {
        EXPECT_TRUE(Exists(std::string("/volume1/share/d/") + file) ||
                    Exists(std::string("/volume2/share/d.mine/") + file))
            << file << " is whole nowhere; returned " << rc;
    }
}

TEST_F(MoveUnderAttack, AFileSavedAgainLargerThanTheRoomLeftNeverLeavesACutCopy)
{
    // A target with room for the share and little more; once the copy is in
    // place, the user saves a file again larger than the room left.
    kest::test::MountVolume("/volume2", 2u << 20);
    UserFile("/volume1/share/d/big", std::string(512u << 10, 'a'));
    ActAtAclCopy("-copy /volume1/share /volume2/share",
                 "head -c 3145728 /dev/zero | tr '\\0' b > /volume1/share/d/big.new && "
                 "mv /volume1/share/d/big.new /volume1/share/d/big");
    int rc = Move();
    ASSERT_TRUE(Exists("/.sandbox/acted"));
    const std::string live = ReadFile("/volume2/share/d/big");
    EXPECT_TRUE(live == std::string(512u << 10, 'a') || live == std::string(3u << 20, 'b'))
        << "the live share serves " << live.size() << " bytes; returned " << rc;
    EXPECT_EQ(ReadFile("/volume1/share/d/big"), std::string(3u << 20, 'b'))
        << "the only whole new version stays";
}

TEST_F(MoveUnderAttack, TheStagedCopyTakenForTheUsersFolderAsItGoesInPlaceIsNotTheShare)
{
    // "@tmp" is anyone's: once the staged copy is checked, and before it is
    // renamed into the share's place, the user moves it and lays their own
    // folder under its name.
    static bool acted;
    acted = false;
    kest::core::treeStepHook = [](const kest::core::TreeStepAt &at) {
        if (acted || at.step != kest::core::TreeStep::kRename || at.folder != "/volume2/@tmp" ||
            std::string(at.name) != "share") {
            return;
        }
        acted = true;
        ASSERT_EQ(rename("/volume2/@tmp/share", "/volume2/@tmp/share.moved"), 0);
        ASSERT_EQ(mkdir("/volume2/@tmp/share", 0777), 0);
        UserFile("/volume2/@tmp/share/a.txt", "PLANTED BY 1025\n");
    };
    int rc = Move();
    kest::core::treeStepHook = nullptr;
    ASSERT_TRUE(acted);
    EXPECT_EQ(rc, -1);
    EXPECT_FALSE(Exists("/volume2/share/a.txt")) << "the user's folder was made the share";
    for (const char *file : {"a.txt", "d/b1", "d/b2", "z.txt"}) {
        EXPECT_TRUE(Exists(std::string("/volume1/share/") + file)) << file << " is gone";
    }
    EXPECT_EQ(ReadFile("/volume1/share/a.txt"), "the user's a\n");
}

TEST_F(MoveUnderAttack, ACopyToAUsersFolderOfADiskStaysInTheFolderItWasGiven)
{
    // A copy to a disk's folder of the user's, where an older copy is in the
    // way; root has a folder with the same names. The user points their
    // folder at root's as the copy starts, or as the older copy is put aside.
    struct Case {
        const char *when;
        kest::core::TreeStep step;
        const char *folder;
    };
    const Case cases[] = {
        {"the staged copy made", kest::core::TreeStep::kMake, "/volume2/usb/d/@tmp"},
        {"the older copy put aside", kest::core::TreeStep::kRename, "/volume2/usb/d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(kest::test::RemovePaths(
            {"/volume2/usb", std::string(kPrivate) + "/share", std::string(kPrivate) + "/@tmp"}));
        LayShare();
        ASSERT_EQ(mkdir("/volume2/usb", 0755), 0);
        ASSERT_EQ(mkdir("/volume2/usb/d", 0755), 0);
        ASSERT_EQ(chown("/volume2/usb/d", kest::test::kPlantingUser, 100), 0);
        ASSERT_EQ(mkdir("/volume2/usb/d/share", 0755), 0);
        UserFile("/volume2/usb/d/share/old.txt", "the older copy\n");
        for (const char *folder : {"/share", "/@tmp", "/@tmp/share"}) {
            ASSERT_EQ(mkdir((std::string(kPrivate) + folder).c_str(), 0700), 0);
        }
        WriteFile(std::string(kPrivate) + "/share/key", "root's key\n", 0600);
        WriteFile(std::string(kPrivate) + "/@tmp/share/key", "root's key\n", 0600);
        static const Case *now;
        static bool acted;
        now = &c;
        acted = false;
        kest::core::treeStepHook = [](const kest::core::TreeStepAt &at) {
            if (acted || at.step != now->step || at.folder != now->folder ||
                std::string(at.name) != "share") {
                return;
            }
            acted = true;
            ASSERT_EQ(rename("/volume2/usb/d", "/volume2/usb/d.mine"), 0);
            ASSERT_EQ(symlink(kPrivate, "/volume2/usb/d"), 0);
        };
        int rc = KESTCopyDirToExternal("/volume1/share", "/volume2/usb/d/share", nullptr, 1);
        kest::core::treeStepHook = nullptr;
        ASSERT_TRUE(acted);
        EXPECT_EQ(Listing(kPrivate), (std::vector<std::string>{"@tmp/", "secret", "share/"}))
            << "returned " << rc;
        for (const char *key : {"/share/key", "/@tmp/share/key"}) {
            EXPECT_EQ(ReadFile(std::string(kPrivate) + key), "root's key\n") << key;
        }
        EXPECT_EQ(Listing(std::string(kPrivate) + "/share"), (std::vector<std::string>{"key"}));
        EXPECT_TRUE(kest::test::Exists("/volume2/usb/d.mine/share/old.txt") ||
                    kest::test::Exists("/volume2/usb/d.mine/share.stale.1/old.txt"))
            << "the older copy stays in the user's folder";
        EXPECT_EQ(ReadFile("/volume1/share/a.txt"), "the user's a\n") << "the source kept";
        EXPECT_TRUE(kest::test::RootCanaryIntact());
    }
}

TEST_F(MoveUnderAttack, WhatAUserLaysAtTheStagedCopysNameThatIsNoFolderGoes)
{
    // "@tmp" is anyone's: before the move, a user lays something that is no
    // folder at the name of the share's staged copy.
    struct Case {
        const char *what;
        void (*lay)();
    };
    const Case cases[] = {
        {"a link to root's folder", [] { ASSERT_EQ(symlink(kPrivate, "/volume2/@tmp/share"), 0); }},
        {"a dangling link", [] { ASSERT_EQ(symlink("/nowhere", "/volume2/@tmp/share"), 0); }},
        {"a file", [] { UserFile("/volume2/@tmp/share", "PLANTED BY 1025\n"); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("/volume2/@tmp/share", 0666), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LayShare();
        ASSERT_EQ(mkdir("/volume2/@tmp", 0777), 0);
        ASSERT_EQ(chmod("/volume2/@tmp", 0777), 0);
        c.lay();
        EXPECT_EQ(Move(), 0) << std::hex << QLIBCErrGet();
        ExpectPrivateAlone();
        EXPECT_EQ(ReadFile("/volume2/share/a.txt"), "the user's a\n");
        EXPECT_EQ(ReadFile("/volume2/share/d/b2"), "the user's b2\n");
        EXPECT_FALSE(Exists("/volume1/share"));
        EXPECT_EQ(Listing("/volume2/@tmp"), std::vector<std::string>{});
    }
}

TEST_F(MoveUnderAttack, ANestedShareParkedInTmpNeverGoesThroughALink)
{
    // "@tmp" is anyone's: a user lays the folder a nested share is parked in
    // as a link to a folder of root's, or as their own folder.
    WriteFile("/volume1/a/share/data", "the share's data\n");
    ASSERT_EQ(mkdir("/volume1/@tmp", 0777), 0);
    struct Case {
        const char *what;
        std::function<void()> lay;
        int rc;
    };
    const Case cases[] = {
        {"a link to root's folder", [] { ASSERT_EQ(symlink(kPrivate, "/volume1/@tmp/a"), 0); }, -1},
        {"nothing", [] {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.lay();
        char parked[4096];
        EXPECT_EQ(KESTShareMove2Tmp("/volume1/a/share", parked, sizeof parked), c.rc);
        ExpectPrivateAlone();
        if (c.rc == 0) {
            EXPECT_EQ(ReadFile(std::string(parked) + "/data"), "the share's data\n");
            EXPECT_EQ(std::string(parked).rfind("/volume1/@tmp/a/share.", 0), 0u) << parked;
        } else {
            EXPECT_EQ(ReadFile("/volume1/a/share/data"), "the share's data\n");
            ASSERT_EQ(unlink("/volume1/@tmp/a"), 0);
        }
    }
}

namespace {

// The share's folder is the administrator's; its folder d and all below it
// the user's.
constexpr const char *kShare = "/volume1/share";

struct SweptMove {
    const char *name;
    const char *target;   // where the share's folder goes
    const char *staging;  // the staged copy's "@tmp" folder, or ""
    std::function<int()> run;
};

const SweptMove kSweptMoves[] = {
    {"share move across volumes", "/volume2/share", "/volume2/@tmp",
     [] { return KESTShareMove(kShare, "/volume2/share", KEST_SHARE_MOVE_ALL, nullptr); }},
    {"share move within a volume", "/volume1/moved", "/volume1/@tmp",
     [] { return KESTShareMove(kShare, "/volume1/moved", KEST_SHARE_MOVE_ALL, nullptr); }},
    {"share move into an encrypted share", "/volume2/enc", "",
     [] { return KESTShareMove(kShare, "/volume2/enc", KEST_SHARE_MOVE_INTO_ENC, nullptr); }},
    {"copy to an external disk", "/volume2/usb/share", "/volume2/usb/@tmp",
     [] { return KESTCopyDirToExternal(kShare, "/volume2/usb/share", nullptr, 0); }},
};

void PrintTo(const SweptMove &move, std::ostream *os)
{
    *os << move.name;
}

class ShareMoveSweep : public kest::test::WithTreeSweepHook<kest::test::ShareChangeTest>,
                       public testing::WithParamInterface<SweptMove> {};

// A user's folder with a file and a folder in it.
kest::test::UserTree SweptTree()
{
    return {{"e"}, {{"a.txt", "the user's a\n"}, {"e/c.txt", "the user's c\n"}}};
}

}  // namespace

TEST_P(ShareMoveSweep, EveryFolderOfTheUsersSwappedAtEveryStep)
{
    const SweptMove &move = GetParam();
    const std::string target = move.target;
    const std::string staging = move.staging;
    const kest::test::UserTree tree = SweptTree();
    kest::test::SweepRow row;
    row.name = move.name;
    row.lay = [&] {
        ASSERT_EQ(mkdir(kShare, 0777), 0);
        kest::test::LayUserTree(std::string(kShare) + "/d", tree);
        if (target == "/volume2/enc") {
            ASSERT_EQ(mkdir("/volume2/@enc@", 0700), 0);
            ASSERT_EQ(mkdir("/volume2/enc", 0777), 0);
        }
        if (target == "/volume2/usb/share") {
            ASSERT_EQ(mkdir("/volume2/usb", 0777), 0);
        }
    };
    row.run = move.run;
    row.trees = {kShare, target};
    if (target == "/volume2/enc") {
        row.trees.push_back("/volume2/@enc@");
    }
    if (target == "/volume2/usb/share") {
        row.trees.push_back("/volume2/usb");
    }
    if (!staging.empty()) {
        row.trees.push_back(staging);
    }
    std::vector<std::string> sides = {kShare, target};
    if (!staging.empty()) {
        // The staged copy's own folder: "@tmp" is anyone's to write.
        sides.push_back(staging + "/" + kest::base::PathName(target));
        row.userFolders.push_back(sides.back());
    }
    for (const std::string &side : sides) {
        row.userFolders.push_back(side + "/d");
        row.userFolders.push_back(side + "/d/e");
    }
    for (const auto &file : tree.files) {
        row.data.files["d/" + file.first] = file.second;
    }
    row.dataRoots = {kShare, target};
    kest::test::RunTreeSweep(row);
    RecordProperty("runs", static_cast<int>(kest::test::TreeSweepRuns()));
}

INSTANTIATE_TEST_SUITE_P(Moves, ShareMoveSweep, testing::ValuesIn(kSweptMoves),
                         [](const testing::TestParamInfo<SweptMove> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c != '\0'; ++c) {
                                 if (isalnum(static_cast<unsigned char>(*c))) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });
