// Encrypted shares: the lower folder, unlock and lock through the mount
// helper, key files wrapped under the share's password, their backups and
// export, and the transitions of a share into and out of encryption.

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "encryption/share_enc_keys.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "shares/sandboxed/remove_paths.h"
#include "support/harness/step_cut.h"
#include "sandbox/mounts.h"

using namespace kest::test::change_tests;

namespace {

// Two shares follow the global section: Data is plain, while secret is an encrypted share with a
// key length of 16, the number the unlock test expects back as ecryptfs_key_bytes=16 in the mount
// helper's arguments.
const std::string kConf = kGlobalConf +
                          "[Data]\n\tpath=/volume1/Data\n"
                          "[secret]\n\tpath=/volume1/secret\n\tencryption=show\n\tlenEncKey=16\n";

// Counts copies of the text, not bytes: a three-byte UTF-8 character repeated 32 times gives 96
// bytes. Zero or negative times give an empty string.
std::string Repeated(const std::string &text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Starts each test with secret locked and empty: its lower folder /volume1/@secret@ and its mount
// point both exist, but nothing is mounted and no key file is written. Data holds one file, so
// that a conversion has contents to carry over. Tests that need a key write it themselves with
// WriteKey, because a share without one behaves differently.
class Encryption : public kest::test::ShareChangeTest {
protected:
    void SetUp() override
    {
        ShareChangeTest::SetUp();
        WriteConf(kConf);
        WriteFile("/volume1/Data/a.txt", "alpha");
        kest::sandbox::MakeDirs("/volume1/@secret@");
        kest::sandbox::MakeDirs("/volume1/secret");
        Build();
    }

    // Gets the share anew on each call, so a test sees the state as it is now and not a record
    // from before the action. The bits are copied out before the share is freed; a share that
    // cannot be got gives 99 rather than a null dereference.
    static uint32_t State(const std::string &name)
    {
        KESTSHARE *share = Get(name);
        uint32_t state = share != nullptr ? share->flags & KEST_SHARE_ENC_MASK : 99;
        KESTShareFree(share);
        return state;
    }
};

TEST_F(Encryption, TheLowerFolderAndTheWrappingPassword)
{
    KESTSHARE *share = NewShare("secret", "/volume1/secret");
    KEST_SHARE_ENC_CTX ctx = Ctx("secret");
    ctx.pShare = share;
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_PATH_GET, &ctx), 0);
    EXPECT_STREQ(ctx.szEncPath, "/volume1/@secret@");
    KESTShareFree(share);
    char password[64];
    ASSERT_EQ(KESTShareEncryptionWrapPasswordGet("Data", password, sizeof password), 0);
    // Only a name goes in and the expected string is fixed, so the derivation has to stay stable:
    // a key file wrapped under an earlier result could not be opened with a changed one.
    EXPECT_STREQ(password, "$1$Qw7erTb2$D5QMwJfv6CS5T7y9VIUNa0");
    EXPECT_EQ(KESTShareEncryptionAction(77, &ctx), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_GENERAL);
}

TEST_F(Encryption, UnlockAndLockAreIdempotentAndKeepSecretsOffCommandLines)
{
    WriteKey("secret", "correct horse");
    // The key file holds another passphrase, so this has to fail at the key check, with the
    // mismatch code and the share still locked.
    KEST_SHARE_ENC_CTX wrong = Ctx("secret", "wrong", KEST_SHARE_KEY_PLAIN);
    EXPECT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &wrong), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_PASSPHRASE_MISMATCH);
    EXPECT_EQ(State("secret"), KEST_SHARE_ENC_LOCKED);

    // The second round unlocks a share that is already mounted. It must succeed without a second
    // mount, which the single recorded passphrase and the single mount call below confirm.
    for (int round = 0; round < 2; ++round) {
        KEST_SHARE_ENC_CTX ctx = Ctx("secret", "correct horse", KEST_SHARE_KEY_PLAIN);
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0)
            << std::hex << QLIBCErrGet();
    }
    EXPECT_EQ(State("secret"), KEST_SHARE_ENC_DECRYPTED);
    EXPECT_TRUE(Mounted("/volume1/secret"));
    EXPECT_EQ(FileLines(kest::test::kPassphrases), Strings{"correct horse"})
        << "mounted once, by its pipe";
    Strings mounts;
    // Arguments of a running program can be read by other processes, so the passphrase may appear
    // in no recorded call, whichever helper was run.
    for (const std::string &call : kest::test::StandInCalls()) {
        EXPECT_EQ(call.find("correct horse"), std::string::npos) << call;
        // A reverse search limited to position 0 is a test for a prefix, so a call that merely
        // mentions the helper further on is not counted.
        if (call.rfind("/usr/kest/sbin/mount.ecryptfs", 0) == 0) {
            mounts.push_back(call);
        }
    }
    ASSERT_EQ(mounts.size(), 1u);
    // The comma belongs to the match: without it, a length of 160 would pass for 16.
    EXPECT_NE(mounts[0].find("ecryptfs_key_bytes=16,"), std::string::npos) << mounts[0];

    // While this file exists the unmount fails. The share must then stay unlocked, since its plain
    // contents are still reachable; the file is removed before the locks that are meant to
    // succeed.
    WriteFile(kest::test::kUmountFails, "");
    KEST_SHARE_ENC_CTX lock = Ctx("secret");
    EXPECT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_LOCK, &lock), -1);
    EXPECT_EQ(State("secret"), KEST_SHARE_ENC_DECRYPTED) << "still mounted: still unlocked";
    unlink(kest::test::kUmountFails.c_str());
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_LOCK, &lock), 0);
    }
    EXPECT_EQ(State("secret"), KEST_SHARE_ENC_LOCKED);
    EXPECT_FALSE(Mounted("/volume1/secret"));
}

TEST_F(Encryption, AFailedMountKeepsTheShareLocked)
{
    WriteKey("secret", "pass");
    // The passphrase is right here, so the failure comes from the mount and not from the key
    // check.
    WriteFile(kest::test::kMountFails, "");
    KEST_SHARE_ENC_CTX ctx = Ctx("secret", "pass", KEST_SHARE_KEY_PLAIN);
    EXPECT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), -1);
    EXPECT_EQ(State("secret"), KEST_SHARE_ENC_LOCKED);
}

TEST_F(Encryption, AMissingKeyFileIsMadeOnlyForAnEmptyShare)
{
    KEST_SHARE_ENC_CTX first = Ctx("secret", "new pass", KEST_SHARE_KEY_PLAIN);
    ASSERT_EQ(KeyVerify(&first), 0) << std::hex << QLIBCErrGet();
    EXPECT_TRUE(Exists("/usr/kest/etc/.encrypt/secret"));
    char backup[256];
    // The key was made for "secret" and is looked up as "SECRET": the search for backups ignores
    // case, and its result is the number found.
    EXPECT_EQ(
        KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, "SECRET", backup, sizeof backup),
        1);

    ASSERT_TRUE(kest::test::RemovePaths({"/usr/kest/etc/.encrypt/*"}));
    // One file in the lower folder makes the share count as not empty. A fresh key would accept
    // any passphrase and yet could not decrypt what is already there, so the check has to fail and
    // create nothing.
    WriteFile("/volume1/@secret@/ECRYPTFS_FNEK", "data under the old key");
    KEST_SHARE_ENC_CTX again = Ctx("secret", "any pass", KEST_SHARE_KEY_PLAIN);
    EXPECT_EQ(KeyVerify(&again), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_KEY_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists("/usr/kest/etc/.encrypt/secret"));
}

TEST_F(Encryption, BackupsExportAndRename)
{
    WriteKey("secret", "pass");
    char found[256];
    ASSERT_EQ(
        KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, "secret", found, sizeof found), 1);
    std::string backup = std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + found;
    WriteFile(backup, std::string(64, 'k'));
    // The stored kind takes no passphrase from the caller: it unwraps the one in the key file and
    // hands it back in szPassphrase, which is why an empty string goes in and "pass" comes out.
    KEST_SHARE_ENC_CTX stored = Ctx("secret", "", KEST_SHARE_KEY_STORED);
    ASSERT_EQ(KESTShareEncryptionKeyWrite(&stored), 0);
    EXPECT_STREQ(stored.szPassphrase, "pass");
    EXPECT_EQ(ReadFile(backup), std::string(64, 'k')) << "a 64-byte backup survives mode 4";

    KEST_SHARE_ENC_CTX exported = Ctx("secret", "exported", KEST_SHARE_KEY_EXPORT);
    // A one-line leftover at the export path: the two lines counted after the write show that it
    // was replaced, not kept or appended to.
    WriteFile("/tmp/.exportkey.secret", "stale");
    ASSERT_EQ(KESTShareEncryptionKeyWrite(&exported), 0);
    EXPECT_EQ(kest::test::FileLines("/tmp/.exportkey.secret").size(), 2u);
    testing::internal::CaptureStdout();
    KEST_SHARE_ENC_CTX download = Ctx("secret");
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_DOWNLOAD, &download), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Content-Type:application/octet-stream\n"
                        "Content-Disposition:inline; filename=\"secret.key\"\n\n",
                        0),
              0u)
        << out;
    EXPECT_FALSE(Exists("/tmp/.exportkey.secret"));

    // Keeps the unwrapped passphrase from before the rename, to be compared with the one read
    // under the new name at the end.
    KEST_SHARE_ENC_CTX before = Ctx("secret", "", KEST_SHARE_KEY_STORED);
    ASSERT_EQ(KeyVerify(&before), 0);
    KESTSHARE *share = Get("secret");
    // A rename takes the old name from pShare and the new one from the context. Here both are
    // "secret", so the key file must keep its exact bytes.
    KEST_SHARE_ENC_CTX same = Ctx("secret");
    same.pShare = share;
    std::string key = ReadFile("/usr/kest/etc/.encrypt/secret");
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_RENAME, &same), 0);
    EXPECT_EQ(ReadFile("/usr/kest/etc/.encrypt/secret"), key) << "same name: nothing";
    KEST_SHARE_ENC_CTX renamed = Ctx("vault");
    renamed.pShare = share;
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_RENAME, &renamed), 0);
    EXPECT_FALSE(Exists("/usr/kest/etc/.encrypt/secret"));
    KEST_SHARE_ENC_CTX check = Ctx("vault", "", KEST_SHARE_KEY_STORED);
    ASSERT_EQ(KeyVerify(&check), 0) << "wrapped under the new name's password";
    EXPECT_STREQ(check.szPassphrase, before.szPassphrase);
    KESTShareFree(share);
}

// The key's rename cut short at each of its changes, as a power cut would
// cut it: until the key under the new name stands, the one under the name
// the share has (its record is renamed after its key) opens it with its
// password, and with no other; once it stands, the new one does.
TEST_F(Encryption, ARenameCutShortAnywhereLeavesAKeyThatOpensTheShare)
{
    // Without data in the lower folder, a missing key file would be created on the spot by
    // KeyVerify, and opens() would then be true for whatever passphrase it was given. This file
    // makes a lost key show up as a failure.
    WriteFile("/volume1/@secret@/ECRYPTFS_FNEK", "data under the key");
    KESTSHARE *share = Get("secret");
    ASSERT_NE(share, nullptr);
    auto opens = [](const char *name, const char *passphrase) {
        KEST_SHARE_ENC_CTX ctx = Ctx(name, passphrase, KEST_SHARE_KEY_PLAIN);
        return KeyVerify(&ctx) == 0;
    };
    bool whole = false;
    int cuts = 0;
    // Each round cuts one change later, until the rename runs to its end. With exactly three
    // changes, rounds 1 to 3 are killed and round 4 completes, leaving cuts at 3; the limit of 10
    // ends the loop if it never completes.
    for (int nth = 1; !whole && nth <= 10; ++nth) {
        SCOPED_TRACE("cut before change " + std::to_string(nth));
        // Clears what the previous cut left behind, so each round renames from the same starting
        // point.
        ASSERT_TRUE(kest::test::RemovePaths({"/usr/kest/etc/.encrypt/*"}));
        WriteKey("secret", "pass");
        // The step ends in _exit, so it runs in a process of its own: its exit code carries the
        // result, and the test's buffers and exit handlers are left alone.
        int status = kest::test::RunStepCutBeforeChange(
            [share] {
                KEST_SHARE_ENC_CTX renamed = Ctx("vault");
                renamed.pShare = share;
                _exit(KESTShareEncryptionAction(KEST_SHARE_ENC_RENAME, &renamed) == 0 ? 0 : 1);
            },
            nth);
        whole = !WIFSIGNALED(status);
        if (whole) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        cuts += whole ? 0 : 1;
        // After a cut that already put the new key in place, both names are checked: secret
        // because the share's record still bears it, vault because the rename may go on from
        // there.
        const char *name = whole || Exists("/usr/kest/etc/.encrypt/vault") ? "vault" : "secret";
        if (!whole) {
            EXPECT_TRUE(opens("secret", "pass")) << "the name the share has";
            EXPECT_FALSE(opens("secret", "wrong"));
        }
        EXPECT_TRUE(opens(name, "pass"));
        EXPECT_FALSE(opens(name, "wrong"));
    }
    EXPECT_TRUE(whole);
    EXPECT_GE(cuts, 3) << "the copy, the new key in place, the old key gone";
    EXPECT_FALSE(Exists("/usr/kest/etc/.encrypt/secret"));
    EXPECT_FALSE(
        Exists("/usr/kest/etc/.encrypt/vault" + std::string(kest::shares::enc::kRewrapSuffix)));
    KESTShareFree(share);
}

TEST_F(Encryption, TheExportDownloadSendsNothingSomeoneElseLaidThere)
{
    WriteKey("Data", "other share's pass");
    const std::string otherKey = "/usr/kest/etc/.encrypt/Data";
    const std::string exported = "/tmp/.exportkey.secret";
    const std::string key = ReadFile(otherKey);
    struct Plant {
        const char *what;
        // Both functions share one signature so that they fit the table; only the link uses the
        // target, and the forged file ignores it.
        void (*lay)(const std::string &target, const std::string &at);
    };
    const Plant plants[] = {
        {"a link to another share's key",
         [](const std::string &target, const std::string &at) {
             ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
         }},
        {"a file of another user",
         [](const std::string &, const std::string &at) {
             WriteFile(at, "forged");
             ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Plant &plant : plants) {
        SCOPED_TRACE(plant.what);
        plant.lay(otherKey, exported);
        testing::internal::CaptureStdout();
        KEST_SHARE_ENC_CTX download = Ctx("secret");
        EXPECT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_DOWNLOAD, &download), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(Exists(exported)) << "removed all the same";
        // Removing the planted link must remove the link itself and leave the other share's key
        // untouched.
        EXPECT_EQ(ReadFile(otherKey), key);
    }
}

TEST_F(Encryption, NamesThatStayInTheirFolderKeepTheirKeysByteForByte)
{
    // Spaces, quotes, a leading dash, non-ASCII, the most characters a
    // share name has, and the longest name the key files take.
    const std::string names[] = {
        "my share",
        "q'uo\"te",
        "-dash",
        "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9",
        Repeated("\xe6\x97\xa5", 32),
        std::string(234, 'n'),
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string key = std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + name;
        WriteKey(name, "pass");
        EXPECT_EQ(FileLines(key).size(), 2u) << "wrapped at the name itself";
        char backup[256];
        ASSERT_EQ(KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, name.c_str(), backup,
                                                   sizeof backup),
                  1);
        // A backup is named after the share plus "@" and a suffix. A 234-byte name leaves 21 bytes
        // for these within the 255 bytes Linux allows a file name.
        EXPECT_EQ(std::string(backup).rfind(name + "@", 0), 0u) << backup;
        KEST_SHARE_ENC_CTX verify = Ctx(name, "pass", KEST_SHARE_KEY_PLAIN);
        EXPECT_EQ(KeyVerify(&verify), 0) << std::hex << QLIBCErrGet();

        KEST_SHARE_ENC_CTX exported = Ctx(name, "pass", KEST_SHARE_KEY_EXPORT);
        ASSERT_EQ(KESTShareEncryptionKeyWrite(&exported), 0) << std::hex << QLIBCErrGet();
        EXPECT_STREQ(exported.szKeyPath, (KEST_SHARE_ENC_EXPORT_PREFIX + name).c_str());
        testing::internal::CaptureStdout();
        KEST_SHARE_ENC_CTX download = Ctx(name);
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_DOWNLOAD, &download), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("filename=\"" + name + ".key\"\n"),
                  std::string::npos);
        EXPECT_FALSE(Exists(exported.szKeyPath));
    }
    // One byte more than the longest name accepted above: it is refused as a bad share name, and
    // no key file appears.
    KEST_SHARE_ENC_CTX longer = Ctx(std::string(235, 'n'), "pass", KEST_SHARE_KEY_PLAIN);
    EXPECT_EQ(KESTShareEncryptionKeyWrite(&longer), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_SHARE_NAME);
    EXPECT_FALSE(Exists(std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + std::string(235, 'n')));
}

TEST_F(Encryption, AShareIntoEncryptionAndOut)
{
    // The boundary for a file name: 143 bytes stop the conversion, and after the rename to 142
    // bytes the same call succeeds.
    WriteFile(std::string("/volume1/Data/") + std::string(143, 'n'), "long");
    WriteKey("Data", "pass");
    uint32_t flags = 0;
    EXPECT_EQ(Set("Data", "Data", "/volume1/Data", KEST_SHARE_ENC_DECRYPTED), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_PATH_TOO_LONG);
    // The event naming the offending file is the only recorded service call, so the refusal came
    // before any service was touched.
    EXPECT_EQ(ServiceCalls(),
              Strings{"event 1 3 0x11800d15 /volume1/Data/" + std::string(143, 'n')});
    ASSERT_EQ(rename(("/volume1/Data/" + std::string(143, 'n')).c_str(),
                     ("/volume1/Data/" + std::string(142, 'n')).c_str()),
              0);
    ASSERT_EQ(Set("Data", "Data", "/volume1/Data", KEST_SHARE_ENC_DECRYPTED, &flags), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(flags & KEST_SHARE_ENC_MASK, KEST_SHARE_ENC_DECRYPTED);
    EXPECT_EQ(State("Data"), KEST_SHARE_ENC_DECRYPTED);
    // The test's mount helper does not encrypt, so the lower folder can be read directly; under
    // real eCryptfs the file there would be ciphertext.
    EXPECT_EQ(ReadFile("/volume1/@Data@/a.txt"), "alpha") << "the data went into the lower folder";
    EXPECT_EQ(ReadFile("/volume1/Data/a.txt"), "alpha");
    EXPECT_EQ(Tree("/volume1/@tmp"), Strings{}) << "the old folder removed";

    // Flags of 0 ask for a plain share: the data returns to the ordinary folder, and the mount,
    // the lower folder and the key file must all be gone.
    ASSERT_EQ(Set("Data", "Data", "/volume1/Data", 0, &flags), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(State("Data"), 0u);
    EXPECT_FALSE(Mounted("/volume1/Data"));
    EXPECT_EQ(ReadFile("/volume1/Data/a.txt"), "alpha");
    EXPECT_FALSE(Exists("/volume1/@Data@"));
    EXPECT_FALSE(Exists("/usr/kest/etc/.encrypt/Data"));
}

}  // namespace
