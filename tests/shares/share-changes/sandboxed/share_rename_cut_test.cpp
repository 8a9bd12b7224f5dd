// A share renamed in place, cut short at each of its changes as a power cut
// would cut it, or unable to write smb.conf at its end: once settled (by the
// next change, or by the unlock of an encrypted share), the share stands
// whole under the name smb.conf gives it, its folder, lower folder and key
// there and nothing left under the other name.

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
        for (const char *name : {kind.oldName, kind.newName}) {
            umount(PathOf(name).c_str());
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

// smb.conf, held in place, cannot be replaced at the change's end: the
// share is back under its old name, whole, and the log says so.
TEST_F(ShareRenameCut, ASmbConfThatCannotBeWrittenTakesTheRenameBack)
{
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.what);
        Lay(kind);
        kest::test::onShareUpdate = [] {
            ASSERT_EQ(mount(KEST_SMB_CONF, KEST_SMB_CONF, nullptr, MS_BIND, nullptr), 0);
        };
        EXPECT_EQ(Rename(kind), -1);
        kest::test::onShareUpdate = nullptr;
        umount(KEST_SMB_CONF);
        EXPECT_TRUE(kest::test::LoggedWith(
            LOG_ERR, std::string("smb.conf cannot be written: share [") + kind.oldName +
                         "] stays at [" + PathOf(kind.oldName) + "]"));
        EXPECT_EQ(ConfPath(kind.oldName), PathOf(kind.oldName));
        if (kind.encrypted) {
            EXPECT_TRUE(Exists(KeyOf(kind.oldName)));
        }
        ExpectUsable(kind, false);
    }
}

}  // namespace
