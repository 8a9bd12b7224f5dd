// A share renamed in place, cut short at each of its changes as a power cut
// would cut it, or unable to make its end durable, and the settling of such
// a rename cut short in its turn: once settled (by the next change, or by the
// unlock of an encrypted share), the share stands whole under the name
// smb.conf gives it, its folder, lower folder and key there and nothing left
// under the other name.

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "share-changes/share_rename_record.h"
#include "shared_names.h"
#include "shares/sandboxed/remove_paths.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "support/harness/step_cut.h"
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
};

const Kind kKinds[] = {
    {"a plain share", "Data", "Media", false, false},
    {"an encrypted share, locked", "vault", "safe", true, false},
    {"an encrypted share, unlocked", "vault", "safe", true, true},
};

std::string PathOf(const char *name)
{
    return std::string("/volume1/") + name;
}

std::string LowerOf(const char *name)
{
    return std::string("/volume1/@") + name + "@";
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
        return Set(kind.oldName, kind.newName, PathOf(kind.newName), state);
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
        const bool renamed = ConfPath(kind.newName) == PathOf(kind.newName);
        ExpectUsableAs(kind, whole, renamed);
        return renamed;
    }

    static void ExpectUsableAs(const Kind &kind, bool whole, bool renamed)
    {
        ASSERT_TRUE(renamed || ConfPath(kind.oldName) == PathOf(kind.oldName))
            << "smb.conf names the share at its path";
        ASSERT_EQ(ConfPath(renamed ? kind.oldName : kind.newName), "<absent>");
        EXPECT_TRUE(renamed || !whole);
        const char *name = renamed ? kind.newName : kind.oldName;
        const char *other = renamed ? kind.oldName : kind.newName;
        const std::string path = PathOf(name);
        if (kind.encrypted) {
            // Still mounted when the cut came before the rename locked it.
            if (!Mounted(path)) {
                EXPECT_FALSE(Unlock(name, "wrong"));
            }
            ASSERT_TRUE(Unlock(name, "pass")) << std::hex << QLIBCErrGet();
            EXPECT_TRUE(Mounted(path));
            EXPECT_EQ(ReadFile(path + "/f.txt"), "kept");
            EXPECT_EQ(ReadFile(LowerOf(name) + "/f.txt"), "kept");
            EXPECT_FALSE(Exists(LowerOf(other)));
            EXPECT_FALSE(Exists(KeyOf(other)));
            EXPECT_FALSE(Exists(KeyOf(name) + "~rewrap"));
        } else {
            ASSERT_EQ(Set(name, name, path), 0) << std::hex << QLIBCErrGet();
            EXPECT_EQ(ReadFile(path + "/a.txt"), "alpha");
            EXPECT_EQ(ReadFile(path + "/sub/b.txt"), "beta");
        }
        EXPECT_FALSE(Exists(PathOf(other)));
        KESTSHARE *share = Get(name);
        ASSERT_NE(share, nullptr) << "the database holds what smb.conf holds";
        EXPECT_EQ(share->szPath, path);
        KESTShareFree(share);
        EXPECT_EQ(Get(other), nullptr);
        EXPECT_FALSE(Exists(KEST_SHARE_RENAME_RECORD));
    }
};

// Cut before each rename or removal of the change: every folder, the key,
// the database's store and smb.conf's write and the record's removal lie
// between two of them. After every other cut the database in /tmp is gone,
// as after a power cut; after the rest the killed change left it.
TEST_F(ShareRenameCut, CutShortAnywhereTheShareIsWholeUnderTheNameSmbConfGives)
{
    for (const Kind &kind : kKinds) {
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
        EXPECT_GE(cuts - forward, kind.encrypted ? 5 : 3)
            << "settled back: the record, the folders and the key, smb.conf";
        EXPECT_GE(forward, 1) << "settled forward: the record's removal";
    }
}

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
