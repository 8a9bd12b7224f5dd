// A share renamed in place, cut short at each of its changes as a power cut
// would cut it, or unable to make its end durable, and the settling of such
// a rename cut short in its turn: once settled (by the next change, or by the
// unlock of an encrypted share), the share stands whole under the name
// smb.conf gives it, its folder, lower folder and key there and nothing left
// under the other name.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "share-changes/share_rename_record.h"
#include "shared_names.h"
#include "shares/sandboxed/remove_paths.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/stand-ins/standin_acltool.h"
#include "support/harness/step_cut.h"
#include "support/harness/test_pauses.h"
#include "plat_sync_sim.h"
#include "sandbox/mounts.h"

using namespace kest::test::change_tests;

namespace {

struct Kind {
    const char *what;
    const char *oldName;
    const char *newName;
    bool encrypted;
    bool unlocked;
    bool keepsPath;  // the share's folder stays where it is
    int backs;       // the cuts at least that settle it back
};

const Kind kKinds[] = {
    {"a plain share", "Data", "Media", false, false, false, 3},
    {"an encrypted share, locked", "vault", "safe", true, false, false, 5},
    {"an encrypted share, unlocked", "vault", "safe", true, true, false, 5},
};

// Renamed with its path kept, an encrypted share moves only its key.
const Kind kPathKeptKinds[] = {
    {"an encrypted share, locked, its path kept", "vault", "safe", true, false, true, 2},
    {"an encrypted share, unlocked, its path kept", "vault", "safe", true, true, true, 2},
    {"an encrypted share, its name's case changed", "vault", "Vault", true, false, true, 2},
};

std::string PathOf(const char *name)
{
    return std::string("/volume1/") + name;
}

std::string LowerOf(const char *name)
{
    return std::string("/volume1/@") + name + "@";
}

// The share's path under one of its names.
std::string PathFor(const Kind &kind, const char *name)
{
    return PathOf(kind.keepsPath ? kind.oldName : name);
}

std::string LowerFor(const Kind &kind, const char *name)
{
    return LowerOf(kind.keepsPath ? kind.oldName : name);
}

std::string KeyOf(const char *name)
{
    return std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + name;
}

class ShareRenameCut : public kest::test::ShareChangeTest {
protected:
    // The share of the kind as it stands before its rename, and nothing of
    // an earlier round.
    void Lay(const Kind &kind)
    {
        for (const Kind &any : kKinds) {
            for (const char *name : {any.oldName, any.newName}) {
                umount(PathOf(name).c_str());
            }
        }
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/*", "/usr/kest/etc/.encrypt/*",
                                             KEST_SHARE_RENAME_RECORD, KEST_SHARE_DB_PATH}));
        const std::string old = kind.oldName;
        if (kind.encrypted) {
            WriteConf(kGlobalConf + "[" + old + "]\n\tpath=/volume1/" + old +
                      "\n\tencryption=show\n\tlenEncKey=16\n");
            WriteFile(LowerOf(kind.oldName) + "/f.txt", "kept");
            kest::sandbox::MakeDirs(PathOf(kind.oldName));
        } else {
            WriteConf(kGlobalConf + "[" + old + "]\n\tpath=/volume1/" + old + "\n");
            WriteFile(PathOf(kind.oldName) + "/a.txt", "alpha");
            WriteFile(PathOf(kind.oldName) + "/sub/b.txt", "beta");
        }
        Build();
        if (kind.encrypted) {
            WriteKey(kind.oldName, "pass");
        }
        if (kind.unlocked) {
            ASSERT_TRUE(Unlock(kind.oldName, "pass"));
            ASSERT_TRUE(Mounted(PathOf(kind.oldName)));
        }
    }

    // What a rename of the kind leaves when cut right before smb.conf's
    // write: its record, the share locked (not stored so), its lower folder,
    // key and folder under the new name.
    void LayRenamedButNotWritten(const Kind &kind)
    {
        Lay(kind);
        kest::shares::RenameRecord record;
        record.oldName = kind.oldName;
        record.oldPath = PathOf(kind.oldName);
        record.newName = kind.newName;
        record.newPath = PathOf(kind.newName);
        record.encrypted = kind.encrypted;
        record.unlocked = kind.unlocked;
        ASSERT_TRUE(kest::shares::WriteRenameRecord(record));
        KESTSHARE *share = Get(kind.oldName);
        ASSERT_NE(share, nullptr);
        if (kind.unlocked) {
            KEST_SHARE_ENC_CTX lock = Ctx(kind.oldName);
            lock.pShare = share;
            ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_LOCK, &lock), 0);
        }
        if (kind.encrypted) {
            ASSERT_EQ(rename(LowerOf(kind.oldName).c_str(), LowerOf(kind.newName).c_str()), 0);
            KEST_SHARE_ENC_CTX renamed = Ctx(kind.newName);
            renamed.pShare = share;
            ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_RENAME, &renamed), 0);
        }
        KESTShareFree(share);
        // A lock takes the mount point away.
        if (Exists(PathOf(kind.oldName))) {
            ASSERT_EQ(rename(PathOf(kind.oldName).c_str(), PathOf(kind.newName).c_str()), 0);
        }
    }

    // What settles a rename cut short of the kind: the unlock of an
    // encrypted share, the next change of a plain one.
    static bool Reach(const Kind &kind)
    {
        return kind.encrypted ? Unlock(kind.oldName, "pass")
                              : Set(kind.oldName, kind.oldName, PathOf(kind.oldName)) == 0;
    }

    static int Rename(const Kind &kind)
    {
        uint32_t state = !kind.encrypted ? 0
                         : kind.unlocked ? KEST_SHARE_ENC_DECRYPTED
                                         : KEST_SHARE_ENC_LOCKED;
        return Set(kind.oldName, kind.newName, PathFor(kind, kind.newName), state);
    }

    static bool Unlock(const std::string &name, const std::string &passphrase)
    {
        KEST_SHARE_ENC_CTX ctx = Ctx(name, passphrase, KEST_SHARE_KEY_PLAIN);
        return KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx) == 0;
    }

    // The name smb.conf gives the share, settled as its users reach it
    // next, and the share whole under it. `whole`: the rename went through.
    // True when smb.conf gives the new name.
    static bool ExpectUsable(const Kind &kind, bool whole)
    {
        const bool renamed = ConfSections() == Strings{"global", kind.newName};
        ExpectUsableAs(kind, whole, renamed);
        return renamed;
    }

    static void ExpectUsableAs(const Kind &kind, bool whole, bool renamed)
    {
        const char *name = renamed ? kind.newName : kind.oldName;
        const char *other = renamed ? kind.oldName : kind.newName;
        const std::string path = PathFor(kind, name);
        ASSERT_EQ(ConfSections(), (Strings{"global", name})) << "smb.conf names the share";
        ASSERT_EQ(ConfPath(name), path) << "at its path";
        EXPECT_TRUE(renamed || !whole);
        if (kind.encrypted) {
            // Still mounted when the cut came before the rename locked it.
            if (!Mounted(path)) {
                EXPECT_FALSE(Unlock(name, "wrong"));
            }
            ASSERT_TRUE(Unlock(name, "pass")) << std::hex << QLIBCErrGet();
            EXPECT_TRUE(Mounted(path));
            EXPECT_EQ(ReadFile(path + "/f.txt"), "kept");
            EXPECT_EQ(ReadFile(LowerFor(kind, name) + "/f.txt"), "kept");
            EXPECT_EQ(Exists(LowerFor(kind, other)), kind.keepsPath);
            EXPECT_FALSE(Exists(KeyOf(other)));
            EXPECT_FALSE(Exists(KeyOf(name) + "~rewrap"));
        } else {
            ASSERT_EQ(Set(name, name, path), 0) << std::hex << QLIBCErrGet();
            EXPECT_EQ(ReadFile(path + "/a.txt"), "alpha");
            EXPECT_EQ(ReadFile(path + "/sub/b.txt"), "beta");
        }
        EXPECT_EQ(Exists(PathFor(kind, other)), kind.keepsPath);
        KESTSHARE *share = Get(name);
        ASSERT_NE(share, nullptr) << "the database holds what smb.conf holds";
        EXPECT_EQ(share->szName, std::string(name));
        EXPECT_EQ(share->szPath, path);
        KESTShareFree(share);
        EXPECT_EQ(Enum(KEST_SHARE_TYPE_ALL), Strings{name});
        EXPECT_FALSE(Exists(KEST_SHARE_RENAME_RECORD));
    }
    // The rename of the kind cut before each of its changes, then settled.
    void SweepCuts(const Kind &kind)
    {
        SCOPED_TRACE(kind.what);
        bool whole = false;
        int cuts = 0;
        int forward = 0;
        for (int nth = 1; !whole && nth <= 60; ++nth) {
            SCOPED_TRACE("cut before change " + std::to_string(nth));
            Lay(kind);
            int status = kest::test::RunStepCutBeforeChange(
                [&kind] { _exit(Rename(kind) == 0 ? 0 : 1); }, nth);
            whole = !WIFSIGNALED(status);
            if (whole) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            } else {
                ++cuts;
            }
            if (nth % 2 == 0) {
                unlink(KEST_SHARE_DB_PATH);
            }
            bool renamed = ExpectUsable(kind, whole);
            if (HasFatalFailure()) {
                return;
            }
            forward += renamed && !whole ? 1 : 0;
        }
        EXPECT_TRUE(whole);
        EXPECT_GE(cuts - forward, kind.backs)
            << "settled back: the record, the folders and the key, smb.conf";
        EXPECT_GE(forward, 1) << "settled forward: the record's removal";
    }
};

class ShareRenameCutSweep : public ShareRenameCut, public testing::WithParamInterface<Kind> {};

void PrintTo(const Kind &kind, std::ostream *os)
{
    *os << kind.what;
}

// Cut before each rename or removal of the change: every folder, the key,
// the database's store and smb.conf's write and the record's removal lie
// between two of them. After every other cut the database in /tmp is gone,
// as after a power cut; after the rest the killed change left it. Renamed
// with its path kept, an encrypted share's key follows the name smb.conf
// gives it, and unlocks it there.
TEST_P(ShareRenameCutSweep, CutShortAnywhereTheShareIsWholeUnderTheNameSmbConfGives)
{
    SweepCuts(GetParam());
}

std::vector<Kind> SweptKinds()
{
    std::vector<Kind> kinds(std::begin(kKinds), std::end(kKinds));
    kinds.insert(kinds.end(), std::begin(kPathKeptKinds), std::end(kPathKeptKinds));
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShareRenameCutSweep, testing::ValuesIn(SweptKinds()),
                         [](const testing::TestParamInfo<Kind> &info) {
                             return "Kind" + std::to_string(info.index);
                         });

struct MoveKind {
    const char *what;
    const char *newName;
    bool encrypted;
    bool unlocked;
    int first;  // the first cut, then every `every`-th
    int every;
};

// The encrypted kinds take the same steps in the same order (the relock and
// the key's rename add theirs), each some seconds a cut: each cuts every
// fourth step from its own, and together they cut at three steps in four.
const MoveKind kMoveKinds[] = {
    {"a plain share", "Data", false, false, 1, 1},
    {"an encrypted share, locked", "Data", true, false, 1, 4},
    {"an encrypted share, locked, renamed", "Safe", true, false, 2, 4},
    {"an encrypted share, unlocked, renamed", "Safe", true, true, 3, 4},
};

Strings Sorted(Strings names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Where a moved share's data lies: its folder, or its lower folder.
std::string MoveDataOf(const MoveKind &kind, const std::string &path)
{
    if (!kind.encrypted) {
        return path;
    }
    const size_t last = path.rfind('/');
    return path.substr(0, last + 1) + "@" + path.substr(last + 1) + "@";
}

class ShareMoveCutSweep : public ShareRenameCut, public testing::WithParamInterface<MoveKind> {
protected:
    // The share of the kind before its move to /volume2, with another share
    // beside it; its data folder with metadata and an ACL.
    void LayMove(const MoveKind &kind)
    {
        umount("/volume1/Data");
        umount(("/volume2/" + std::string(kind.newName)).c_str());
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/*", "/volume2/*", "/usr/kest/etc/.encrypt/*",
                                             KEST_SHARE_RENAME_RECORD, KEST_SHARE_DB_PATH}));
        const std::string data = MoveDataOf(kind, "/volume1/Data");
        const std::string metadata = kest::base::PathFolder(data) + "/@eaDir/" +
                                     kest::base::PathName(data) + "@KestEAStream";
        WriteConf(kGlobalConf + "[Data]\n\tpath=/volume1/Data\n" +
                  (kind.encrypted ? "\tencryption=show\n\tlenEncKey=16\n" : "") +
                  "[Other]\n\tpath=/volume1/Other\n");
        WriteFile(data + "/a.txt", "alpha");
        WriteFile(data + "/sub/b.txt", "beta");
        WriteFile(metadata, "stream");
        ASSERT_EQ(setxattr(data.c_str(), kest::test::kAclMarker, "acl", 3, 0), 0);
        if (kind.encrypted) {
            kest::sandbox::MakeDirs("/volume1/Data");
        }
        WriteFile("/volume1/Other/o.txt", "other");
        Build();
        if (kind.encrypted) {
            WriteKey("Data", "pass");
        }
        if (kind.unlocked) {
            KEST_SHARE_ENC_CTX ctx = Ctx("Data", "pass", KEST_SHARE_KEY_PLAIN);
            ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0);
        }
    }

    // The moved share as its users reach it, named as smb.conf names it.
    // True when it is at its new place.
    bool ExpectUsableAfterMove(const MoveKind &kind, bool whole)
    {
        const bool moved = ConfPath(kind.newName) == "/volume2/" + std::string(kind.newName);
        const std::string name = moved ? kind.newName : "Data";
        const std::string path = ConfPath(name);
        EXPECT_EQ(Sorted(ConfSections()), Sorted({name, "Other", "global"}));
        EXPECT_TRUE(moved || path == "/volume1/Data") << path;
        EXPECT_TRUE(moved || !whole);
        const std::string data = MoveDataOf(kind, path);
        const std::string other =
            MoveDataOf(kind, moved ? "/volume1/Data" : "/volume2/" + std::string(kind.newName));
        EXPECT_EQ(ReadFile(data + "/a.txt"), "alpha");
        EXPECT_EQ(ReadFile(data + "/sub/b.txt"), "beta");
        EXPECT_EQ(ReadFile(kest::base::PathFolder(data) + "/@eaDir/" + kest::base::PathName(data) +
                           "@KestEAStream"),
                  "stream")
            << "its metadata followed it";
        char acl[8] = "";
        EXPECT_EQ(getxattr(data.c_str(), kest::test::kAclMarker, acl, sizeof acl), 3)
            << "its ACL followed it";
        EXPECT_FALSE(Exists(other));
        // A cut in a metadata write may leave its temporary in "@tmp/@eaDir".
        EXPECT_FALSE(Exists("/volume2/@tmp/" + kest::base::PathName(MoveDataOf(
                                                   kind, "/" + std::string(kind.newName)))))
            << "no staged copy left";
        KESTSHARE *share = Get(name);
        EXPECT_NE(share, nullptr);
        if (share != nullptr) {
            EXPECT_EQ(share->szPath, path) << "the database holds what smb.conf holds";
            EXPECT_EQ(share->flags & KEST_SHARE_FORBIDDEN, 0u) << "the share can be entered";
            KESTShareFree(share);
        }
        EXPECT_EQ(Sorted(Enum(KEST_SHARE_TYPE_ALL)), Sorted({name, "Other"}));
        EXPECT_FALSE(Exists(KEST_SHARE_RENAME_RECORD));
        if (kind.encrypted) {
            if (std::string(kind.newName) != "Data") {
                EXPECT_FALSE(Exists(KeyOf(moved ? "Data" : kind.newName))) << "one key";
            }
            if (!Mounted(path)) {
                EXPECT_TRUE(Unlock(name, "pass")) << std::hex << QLIBCErrGet();
            }
            EXPECT_EQ(ReadFile(path + "/a.txt"), "alpha") << "it unlocks with its password";
        }
        return moved;
    }
};

void PrintTo(const MoveKind &kind, std::ostream *os)
{
    *os << kind.what;
}

// A share moved to another volume, cut before each rename or removal of the
// move (the record, the forbidden or locked share's store and smb.conf, the
// staged copy put in place, each file of the source removed, the key, the
// end), then another share changed: the moved share is named where its data
// is, whole, with its metadata and ACL, not forbidden, in smb.conf and the
// database alike, with no copy left beside; encrypted, it unlocks with its
// password there.
TEST_P(ShareMoveCutSweep, CutShortAnywhereTheShareIsNamedWhereItsDataIs)
{
    const MoveKind &kind = GetParam();
    uint32_t state = !kind.encrypted ? 0
                     : kind.unlocked ? KEST_SHARE_ENC_DECRYPTED
                                     : KEST_SHARE_ENC_LOCKED;
    // The file services' reload after the forbidding waits a second.
    kest::test::TestPauses pauses;
    bool whole = false;
    int back = 0;
    int forward = 0;
    for (int nth = kind.first; !whole && nth <= 80; nth += kind.every) {
        SCOPED_TRACE("cut before change " + std::to_string(nth));
        LayMove(kind);
        if (HasFatalFailure()) {
            return;
        }
        int status = kest::test::RunStepCutBeforeChange(
            [&kind, state] {
                _exit(Set("Data", kind.newName, "/volume2/" + std::string(kind.newName), state) == 0
                          ? 0
                          : 1);
            },
            nth);
        whole = !WIFSIGNALED(status);
        if (whole) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (nth % 2 == 0) {
            unlink(KEST_SHARE_DB_PATH);
        }
        ASSERT_EQ(Set("Other", "Other", "/volume1/Other"), 0) << std::hex << QLIBCErrGet();
        const bool moved = ExpectUsableAfterMove(kind, whole);
        (moved ? forward : back) += whole ? 0 : 1;
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_TRUE(whole);
    const int least = kind.every == 1 ? 3 : 1;
    EXPECT_GE(back, least) << "the record, the forbidden or locked share, the staged copy";
    EXPECT_GE(forward, least) << "the copy in place, the source's files, the end";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShareMoveCutSweep, testing::ValuesIn(kMoveKinds),
                         [](const testing::TestParamInfo<MoveKind> &info) {
                             return "Kind" + std::to_string(info.index);
                         });

// The settling itself cut short before each of its changes, from the state a
// rename cut right before smb.conf's write leaves: the next one settles what
// it left, and the share is whole under its old name.
TEST_F(ShareRenameCut, ASettlingCutShortIsSettledByTheNext)
{
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.what);
        bool whole = false;
        int cuts = 0;
        for (int nth = 1; !whole && nth <= 40; ++nth) {
            SCOPED_TRACE("cut before change " + std::to_string(nth));
            LayRenamedButNotWritten(kind);
            if (HasFatalFailure()) {
                return;
            }
            int status =
                kest::test::RunStepCutBeforeChange([&kind] { _exit(Reach(kind) ? 0 : 1); }, nth);
            if (!WIFSIGNALED(status)) {
                ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            // Past the settling, the cuts fall into the unlock's or the
            // change's own steps.
            whole = !Exists(KEST_SHARE_RENAME_RECORD);
            cuts += whole ? 0 : 1;
            ExpectUsableAs(kind, false, false);
            if (HasFatalFailure()) {
                return;
            }
        }
        EXPECT_TRUE(whole);
        EXPECT_GE(cuts, kind.encrypted ? 4 : 2) << "the folders, the key, the record";
    }
}

// A user holds smb.conf's lock past the settling's wait before a change,
// and lets it go while the change waits for it: the change settles the rename
// cut short under its own lock rather than running over it.
TEST_F(ShareRenameCut, ARenameLeftBySettlingThatCouldNotLockIsSettledByTheChange)
{
    const Kind &kind = kKinds[0];
    LayRenamedButNotWritten(kind);
    if (HasFatalFailure()) {
        return;
    }
    kest::test::LockHolder holder("lock_smb", LOCK_EX);
    kest::test::TestPauses pauses;
    pauses.At(6000000, [&holder] { holder.Release(); });
    ASSERT_EQ(Set(kind.oldName, kind.oldName, PathOf(kind.oldName)), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_TRUE(
        kest::test::LoggedWith(LOG_ERR, "a share rename cut short waits: smb.conf is locked"));
    ExpectUsableAs(kind, false, false);
}

// The rename's end cannot be made durable: smb.conf, held in place, cannot
// be replaced, or the renamed folders cannot be synced before it is. The
// share is back under its old name, whole, and the log says why; what cannot
// be made durable now is settled by the next change or unlock.
TEST_F(ShareRenameCut, AnEndThatCannotBeWrittenTakesTheRenameBack)
{
    const struct {
        const char *what;
        void (*fault)();
        void (*mend)();
        const char *logged;  // after the old name
    } faults[] = {
        {"smb.conf held in place",
         [] { ASSERT_EQ(mount(KEST_SMB_CONF, KEST_SMB_CONF, nullptr, MS_BIND, nullptr), 0); },
         [] { umount(KEST_SMB_CONF); }, "smb.conf cannot be written: share [%s] stays at [%s]"},
        {"the volume's folders cannot be synced",
         [] {
             ASSERT_EQ(
                 kest::syncsim::FailSyncs("/volume1", EIO, kest::syncsim::SyncScope::kFolders), 0);
         },
         [] { ASSERT_EQ(kest::syncsim::FailSyncs("/volume1", 0), 0); },
         "the rename of share [%s] is settled by the next change"},
    };
    for (const auto &fault : faults) {
        for (const Kind &kind : kKinds) {
            SCOPED_TRACE(std::string(fault.what) + ", " + kind.what);
            Lay(kind);
            static void (*fail)() = nullptr;
            fail = fault.fault;
            kest::test::onShareUpdate = [] { fail(); };
            EXPECT_EQ(Rename(kind), -1);
            kest::test::onShareUpdate = nullptr;
            fault.mend();
            char logged[256];
            snprintf(logged, sizeof logged, fault.logged, kind.oldName,
                     PathOf(kind.oldName).c_str());
            EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, logged)) << logged;
            EXPECT_EQ(ConfPath(kind.oldName), PathOf(kind.oldName));
            if (kind.encrypted) {
                EXPECT_TRUE(Exists(KeyOf(kind.oldName)));
            }
            ExpectUsable(kind, false);
        }
    }
}

}  // namespace
