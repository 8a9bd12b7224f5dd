// The shares' names in /tmp: the live share, user and group databases and
// their builds' temporaries, the share-encryption export files, the index
// marker and the file-index daemon's socket. Whatever another user lays
// there, before or while root works, is never taken for root's, never
// followed and never waited on.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "file_trust.h"
#include "kest_group.h"
#include "kest_share.h"
#include "kest_share_enc.h"
#include "kest_share_index.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "shared_names.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/appliance/planted_names.h"
#include "support/appliance/planted_sockets.h"
#include "support/harness/leaping_clock.h"
#include "support/harness/syslog_capture.h"

namespace {

using kest::test::Exists;
using kest::test::Plant;
using kest::test::Plants;
using kest::test::ReadFile;
using kest::test::WriteFile;

const char kNamesConf[] =
    "[global]\n\tworkgroup = WORKGROUP\n"
    "[public]\n\tpath=/volume1/public\n"
    "[Data]\n\tpath=/volume1/Data\n\tfileindex=yes\n"
    "[Photos]\n\tpath=/volume1/Photos\n\tmediaindex=yes\n"
    "[secret]\n\tpath=/volume1/secret\n\tencryption=show\n\tlenEncKey=16\n";
const std::string kExported = std::string(KEST_SHARE_ENC_EXPORT_PREFIX) + "secret";
const std::string kAlicesHash = "$1$alice$AAAAAAAAAAAAAAAAAAAAA.";

bool HoldsPlanted(const std::string &text)
{
    return text.find(kest::test::kPlantedText) != std::string::npos;
}

// Root's temporaries beside a name, but for the one planted there.
std::vector<std::string> LeftBeside(const std::string &name, const std::string &planted = "")
{
    std::vector<std::string> left = kest::test::RootLeftovers(name);
    left.erase(std::remove(left.begin(), left.end(), planted), left.end());
    return left;
}

// The permission bits at a name, as "0644", or "none".
std::string Mode(const std::string &path)
{
    struct stat st = {};
    char mode[8] = "none";
    if (lstat(path.c_str(), &st) == 0) {
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    }
    return mode;
}

class SharesSharedNames : public kest::test::ShareChangeTest {
protected:
    void SetUp() override
    {
        ShareChangeTest::SetUp();
        kest::test::WriteDefaults({"supportfileindex", "supportphoto"});
        for (const char *folder : {"/volume1/public", "/volume1/Data", "/volume1/Photos",
                                   "/volume1/@secret@", "/volume1/secret", "/var/spool"}) {
            WriteFile(std::string(folder) + "/.keep", "");
        }
        WriteFile("/volume1/Photos/p.jpg", "");
        WriteConf(kNamesConf);
        Build();
        WriteKey("secret", "pass");
        kest::test::LayRootCanary();
    }

public:
    // The share database the first lookup builds from smb.conf.
    static void ShareDbLive(const Plant &plant)
    {
        kest::test::ClearName(kest::test::kShareDb);
        kest::test::ClearName(KEST_SHARE_DB_TMP_BASE);
        plant.lay(kest::test::kShareDb);
        KESTSHARE *share = nullptr;
        {
            kest::test::HangGuard guard(plant.what);
            share = Get("public");
        }
        ASSERT_NE(share, nullptr);
        EXPECT_STREQ(share->szPath, "/volume1/public");
        KESTShareFree(share);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(kest::test::kShareDb));
        EXPECT_EQ(LeftBeside(kest::test::kShareDb), std::vector<std::string>{});
        EXPECT_EQ(LeftBeside(KEST_SHARE_DB_TMP_BASE), std::vector<std::string>{});
    }

    // A build's temporaries once had fixed names: whatever is laid there in
    // advance is neither used nor touched.
    static void BuildTemporary(const Plant &plant, const std::string &base, const char *suffix,
                               int (*rebuild)(), void (*check)())
    {
        const std::string old = base + "." + std::to_string(getpid()) + suffix;
        kest::test::ClearName(base);
        plant.lay(old);
        const kest::test::NameState laid(old);
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_EQ(rebuild(), 0);
        }
        EXPECT_TRUE(laid.SameAt(old));
        check();
        EXPECT_EQ(LeftBeside(base, old), std::vector<std::string>{});
        kest::test::ClearName(old);
    }

    static void ShareFound()
    {
        KESTSHARE *share = Get("public");
        ASSERT_NE(share, nullptr);
        EXPECT_STREQ(share->szPath, "/volume1/public");
        KESTShareFree(share);
    }

    static void AliceFound()
    {
        KESTUSER *user = nullptr;
        ASSERT_EQ(KESTUserGet("alice", &user), 0);
        EXPECT_EQ(user->szPassword, kAlicesHash);
        KESTUserFree(user);
    }

    static void StaffFound()
    {
        KEST_GROUP_DB *db = KESTGroupDBOpenDefault();
        ASSERT_NE(db, nullptr);
        char stored[64] = "";
        EXPECT_EQ(KESTGroupDBCheckExists(db, "STAFF", 5, stored, sizeof stored), 1);
        EXPECT_STREQ(stored, "staff");
        KESTGroupDBClose(db);
    }

    // One live file of an account set: the lookup rebuilds the set from the
    // account files when it is not root's own.
    static void AccountDbLive(const Plant &plant, const std::string &file, const char *tempBase,
                              const char *mode, void (*check)())
    {
        kest::test::ClearName(file);
        kest::test::ClearName(tempBase);
        plant.lay(file);
        {
            kest::test::HangGuard guard(plant.what);
            check();
        }
        EXPECT_TRUE(kest::test::RootsOwnFileAt(file));
        EXPECT_EQ(Mode(file), mode);
        EXPECT_FALSE(HoldsPlanted(ReadFile(file)));
        EXPECT_EQ(LeftBeside(file), std::vector<std::string>{});
        EXPECT_EQ(LeftBeside(tempBase), std::vector<std::string>{});
    }

    // The export file: written fresh and root's alone for the wrap tool,
    // sent and removed by the download; a download over whatever stands
    // there sends only root's own file.
    static void ExportFile(const Plant &plant)
    {
        kest::test::ClearName(kExported);
        plant.lay(kExported);
        KEST_SHARE_ENC_CTX exported = Ctx("secret", "exported", KEST_SHARE_KEY_EXPORT);
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_EQ(KESTShareEncryptionKeyWrite(&exported), 0);
        }
        EXPECT_TRUE(kest::test::RootsOwnFileAt(kExported));
        EXPECT_EQ(Mode(kExported), "0600");
        EXPECT_EQ(kest::test::FileLines(kExported).size(), 2u) << "wrapped by the tool";
        EXPECT_EQ(LeftBeside(kExported), std::vector<std::string>{});
        std::string sent = Download(0);
        EXPECT_FALSE(HoldsPlanted(sent));
        EXPECT_FALSE(Exists(kExported));

        kest::test::ClearName(kExported);
        plant.lay(kExported);
        const kest::test::NameState laid(kExported);
        sent = Download(plant.rootsOwn ? 0 : -1);
        EXPECT_EQ(sent.find("never to change"), std::string::npos) << "nothing of root's canary";
        EXPECT_FALSE(HoldsPlanted(sent));
        EXPECT_EQ(Exists(kExported), laid.Folder()) << "removed, but for a folder";
    }

    // What the download sends, with the result it must have.
    static std::string Download(int expected)
    {
        KEST_SHARE_ENC_CTX download = Ctx("secret");
        testing::internal::CaptureStdout();
        int rc = 0;
        {
            kest::test::HangGuard guard("a download");
            rc = KESTShareEncryptionAction(KEST_SHARE_ENC_DOWNLOAD, &download);
        }
        std::string sent = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, expected);
        if (rc != 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
            EXPECT_EQ(sent, "");
        }
        return sent;
    }

    // The marker that tells a media daemon started later that work waits:
    // only root's own counts, and it goes once the daemon is told.
    static void IndexMarker(const Plant &plant)
    {
        kest::test::ClearName(KEST_INDEX_MARKER);
        plant.lay(KEST_INDEX_MARKER);
        const kest::test::NameState laid(KEST_INDEX_MARKER);
        {
            kest::test::HangGuard guard(plant.what);
            EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 1), 0);
        }
        EXPECT_TRUE(kest::core::SharedMarker(KEST_INDEX_MARKER));
        if (plant.marker) {
            EXPECT_TRUE(laid.SameAt(KEST_INDEX_MARKER)) << "root's own marker stands";
        } else {
            EXPECT_TRUE(kest::test::RootsOwnFileAt(KEST_INDEX_MARKER));
        }
        EXPECT_EQ(LeftBeside(KEST_INDEX_MARKER), std::vector<std::string>{});
        kest::test::NamedProcess daemon("/usr/kest/sbin/kestindexd", {}, KEST_INDEX_PID_FILE);
        EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 2), 0);
        EXPECT_FALSE(kest::core::SharedMarker(KEST_INDEX_MARKER));
        EXPECT_EQ(daemon.TakeSignals(), std::vector<std::string>{"USR1"});
    }

    // Nothing but a socket root listens on is told anything.
    static void IndexSocket(const Plant &plant)
    {
        kest::test::ClearName(KEST_FINDEX_SOCKET);
        plant.lay(KEST_FINDEX_SOCKET);
        kest::test::HangGuard guard(plant.what);
        EXPECT_EQ(KESTFIndexNotify("Data", 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    }
};

struct SharesDriver {
    const char *row;
    void (*sweep)(const Plant &plant);
    bool database;  // swept with the databases, the rest on their own
};

using Names = SharesSharedNames;

// The shares' rows of the table, each with what drives it.
const SharesDriver kSharesDrivers[] = {
    {KEST_SHARE_DB_PATH, Names::ShareDbLive, true},
    {KEST_SHARE_DB_TMP_BASE,
     [](const Plant &plant) {
         Names::BuildTemporary(plant, KEST_SHARE_DB_TMP_BASE, "", KESTShareDBRebuild,
                               Names::ShareFound);
     },
     true},
    {KEST_USER_DB_BASE,
     [](const Plant &plant) {
         Names::AccountDbLive(plant, KEST_USER_DB_BASE ".shadow.3827", KEST_USER_DB_TMP_BASE,
                              "0600", Names::AliceFound);
     },
     true},
    {KEST_USER_DB_TMP_BASE,
     [](const Plant &plant) {
         Names::BuildTemporary(plant, KEST_USER_DB_TMP_BASE, ".shadow.3827", KESTUserDBRebuild,
                               Names::AliceFound);
     },
     true},
    {KEST_GROUP_DB_BASE,
     [](const Plant &plant) {
         Names::AccountDbLive(plant, KEST_GROUP_DB_BASE ".name.3827", KEST_GROUP_DB_TMP_BASE,
                              "0644", Names::StaffFound);
     },
     true},
    {KEST_GROUP_DB_TMP_BASE,
     [](const Plant &plant) {
         Names::BuildTemporary(plant, KEST_GROUP_DB_TMP_BASE, ".name.3827", KESTGroupDBRebuild,
                               Names::StaffFound);
     },
     true},
    {KEST_SHARE_ENC_EXPORT_PREFIX, Names::ExportFile, false},
    {KEST_INDEX_MARKER, Names::IndexMarker, false},
    {KEST_FINDEX_SOCKET, Names::IndexSocket, false},
};

TEST(SharesSharedNamesTable, EveryNameOfTheSharesHasADriver)
{
    EXPECT_EQ(kest::test::RowsWithoutDriver(kest::core::SharedNames(), "shares", kSharesDrivers),
              std::vector<std::string>{});
}

void SweepSharesDrivers(bool databases)
{
    kest::test::SweepDrivers(kSharesDrivers, [databases](const SharesDriver &driver) {
        return driver.database == databases;
    });
}

TEST_F(SharesSharedNames, TheDatabasesTakeNothingLaidAtTheirNames)
{
    SweepSharesDrivers(true);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/.db.user.shadow.3827] is not root's own file (owner "
        "1025, mode 0666): put aside as [/tmp/.db.user.tmp.shadow.3827.%s]"));
}

TEST_F(SharesSharedNames, TheExportFileTheMarkerAndTheSocketTakeNothingLaidAtTheirNames)
{
    SweepSharesDrivers(false);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [/tmp/.exportkey.secret] is not root's own file (owner "
        "1025, mode 0644): put aside as [/tmp/.exportkey.secret.%s]"));
}

// Another user listening at the daemon's name hears nothing, not even a
// connect: root looks at the socket's owner first.
TEST_F(SharesSharedNames, AUsersListenerAtTheIndexSocketIsToldNothing)
{
    for (const kest::test::SocketPlant &plant : kest::test::SocketPlants()) {
        const std::string what = plant.what;
        if (what.rfind("the user's listener", 0) != 0 || plant.connectedOnly) {
            continue;
        }
        SCOPED_TRACE(what);
        kest::test::PlantedSocket planted(KEST_FINDEX_SOCKET, plant);
        {
            kest::test::HangGuard guard("a request to another user's listener");
            QLIBCErrSetCode(QLIB_ERR_NONE);
            EXPECT_EQ(KESTFIndexNotify("Data", 0), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
        }
        EXPECT_EQ(planted.Heard(), "0 0") << "no connection, not a byte of the request";
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "file_trust.cpp:%d [/tmp/fileindexd.sck] is not root's own socket (owner 1025, "
        "mode 0140755): not used"));
}

// Whatever stands at the daemon's name, only root's listener hears the
// request, and a daemon that never answers is waited for within the bound:
// the share changes tell it under their lock.
TEST_F(SharesSharedNames, OnlyRootsListenerHearsTheIndexRequestAndIsWaitedForWithinTheBound)
{
    for (const kest::test::SocketPlant &plant : kest::test::SocketPlants()) {
        SCOPED_TRACE(plant.what);
        kest::test::PlantedSocket planted(KEST_FINDEX_SOCKET, plant);
        {
            kest::test::HangGuard guard(plant.what);
            kest::test::LeapingClock leaps;
            QLIBCErrSetCode(QLIB_ERR_NONE);
            EXPECT_EQ(KESTFIndexNotify("Data", 0), -1) << "nobody here answers";
            EXPECT_EQ(QLIBCErrGet(),
                      plant.rootListens ? QLIB_ERR_READ_FAILED : QLIB_ERR_OPEN_FAILED);
        }
        kest::test::ExpectHeardOnlyWhatRootMayTell(planted, plant, KEST_FINDEX_REQUEST_SIZE);
    }
}

// A user's process that keeps laying things at the live database's name
// while root looks shares up, each lookup starting with no database: the
// lookups answer from smb.conf, or fail with a log line.
TEST_F(SharesSharedNames, AUserRacingTheShareDatabaseGetsNothingIntoRootsLookups)
{
    unlink(kest::test::kShareDb.c_str());
    kest::test::NameSpinner spinner(kest::test::kShareDb);
    ASSERT_TRUE(spinner.Started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int found = 0;
    for (int round = 0; round < 60 && std::chrono::steady_clock::now() < end; ++round) {
        struct stat st;
        if (lstat(kest::test::kShareDb.c_str(), &st) == 0 && st.st_uid == 0) {
            unlink(kest::test::kShareDb.c_str());
        }
        KESTSHARE *share = nullptr;
        {
            kest::test::HangGuard guard("a lookup raced at the share database");
            share = Get("public");
        }
        if (share != nullptr) {
            EXPECT_STREQ(share->szPath, "/volume1/public") << "round " << round;
            ++found;
        } else {
            EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                               "%s cannot take the place of what stands "
                                               "at [/tmp/.db.kestshare.3827], errno=%s"))
                << "round " << round;
        }
        KESTShareFree(share);
    }
    EXPECT_GT(found, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
    EXPECT_EQ(LeftBeside(KEST_SHARE_DB_TMP_BASE), std::vector<std::string>{});
}

// The same while root exports a share's key and its download sends it.
TEST_F(SharesSharedNames, AUserRacingTheExportFileGetsNothingSentOrWrapped)
{
    kest::test::NameSpinner spinner(kExported);
    ASSERT_TRUE(spinner.Started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    int sent = 0;
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() < end; ++round) {
        KEST_SHARE_ENC_CTX exported = Ctx("secret", "exported", KEST_SHARE_KEY_EXPORT);
        int written = 0;
        {
            kest::test::HangGuard guard("an export raced at its file");
            written = KESTShareEncryptionKeyWrite(&exported);
        }
        KEST_SHARE_ENC_CTX download = Ctx("secret");
        testing::internal::CaptureStdout();
        int rc = 0;
        {
            kest::test::HangGuard guard("a download raced at its file");
            rc = KESTShareEncryptionAction(KEST_SHARE_ENC_DOWNLOAD, &download);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(HoldsPlanted(out)) << "round " << round;
        ASSERT_EQ(out.find("never to change"), std::string::npos) << "round " << round;
        // The download sends what the export wrote, or nothing.
        EXPECT_TRUE(rc == -1 || written == 0) << "round " << round;
        sent += rc == 0;
    }
    EXPECT_GT(sent, 0);
    EXPECT_TRUE(kest::test::RootCanaryIntact());
    EXPECT_EQ(LeftBeside(kExported), std::vector<std::string>{});
}

}  // namespace
