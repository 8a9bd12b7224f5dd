// The share index queues: the lines each share operation writes for the index
// and media daemons, the rebuild markers, and a share's index switch.

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "shares/sandboxed/index_daemon.h"
#include "kest_share.h"
#include "kest_share_index.h"
#include "qlib_err.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/appliance/planted_names.h"
#include "support/stand-ins/standin_acltool.h"
#include "support/harness/syslog_capture.h"
#include "program_run.h"
#include "unique_fd.h"

namespace {

using kest::test::FileLines;

// Data is the one share here on an internal volume with fileindex set, so the share queue tests
// use it. The USB share sets fileindex too, yet is refused for being external. Plain has neither
// index, Photos has only the media one.
const char kShares[] =
    "[Data]\n\tpath=/volume1/Data\n\tfileindex=yes\n\tenable recycle bin=yes\n"
    "[Plain]\n\tpath=/volume1/Plain\n"
    "[Photos]\n\tpath=/volume1/Photos\n\tmediaindex=yes\n"
    "[homes]\n\tpath=/volume1/homes\n"
    "[usbshare1-1]\n\tpath=/volumeUSB1/usbshare1-1\n\tfileindex=yes\n";

// Each share has its own queue under "@eaDir", so its lines hold paths relative to the share. The
// media queue is one file for all shares, so its lines hold absolute paths.
const std::string kQueue = "/volume1/@eaDir/Data/KEST@file_index_queue";
const std::string kMediaQueue = KEST_INDEX_QUEUE;

int pauses = 0;

// Counted in seconds, as the queue writers pause.
void CountPause(uint64_t microseconds)
{
    // Whole seconds only: a pause of 1000000 adds 1, and one of 999999 adds nothing.
    pauses += static_cast<int>(microseconds / 1000000);
}

class ShareIndex : public kest::test::ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        // These two settings make the model one that indexes. Without them, as in ShareIndexOff,
        // the share queue calls fail and the media call writes nothing.
        kest::test::WriteDefaults({"supportfileindex", "supportphoto"});
        kest::test::MountVolume("/volume1", 64 << 20);
        kest::test::MountVolume("/volumeUSB1/usbshare1-1", 16 << 20);
        for (const char *folder :
             {"/volume1/Data", "/volume1/Photos", "/volume1/@eaDir/Data", "/var/spool"}) {
            // Writing a file is how the folder comes to exist. A test that wants "@eaDir/Data"
            // gone must first remove its .keep, since rmdir refuses a folder that still holds
            // something.
            kest::test::WriteFile(std::string(folder) + "/.keep", "");
        }
        WriteConf(kShares);
        // Queues are appended to, so a line left from an earlier test would show up in this one's
        // comparison.
        unlink(kQueue.c_str());
        unlink(kMediaQueue.c_str());
        pauses = 0;
        // The hook adds up the pauses without sleeping, so the retry tests run at once and can
        // check how long the writer would have waited.
        kest::core::clockPause = CountPause;
    }

    // A queue that was never made has to read as no lines: cases that write nothing compare with
    // an empty list straight after the unlink.
    static std::vector<std::string> Queued(const std::string &queue = kQueue)
    {
        return FileLines(queue);
    }
};

// The media-index daemon: a process that records its signals, named by
// its pid file.
kest::test::NamedProcess MediaDaemon()
{
    // The caller must keep the result in a local for as long as the daemon should seem to run.
    // Without one, media adds leave the marker instead of sending a signal.
    return kest::test::NamedProcess("/usr/kest/sbin/kestindexd", {}, KEST_INDEX_PID_FILE);
}

}  // namespace

TEST_F(ShareIndex, EachShareOperationWritesItsLineRelativeToTheShare)
{
    struct Case {
        int op;
        const char *path;
        const char *old;
        std::vector<std::string> lines;
    };
    // The operation number picks the letter. A rename puts the new path before the old one, so
    // moving a.txt to b.txt gives "N:b.txt:a.txt". A rebuild of the share's own folder leaves
    // nothing after the colon. Operations 7 and 9 succeed and write no line.
    const Case cases[] = {
        {1, "/volume1/Data/a.txt", nullptr, {"a:a.txt"}},
        {2, "/volume1/Data/dir/a.txt", nullptr, {"d:dir/a.txt"}},
        {3, "/volume1/Data/dir", nullptr, {"A:dir"}},
        {4, "/volume1/Data/b.txt", "/volume1/Data/a.txt", {"N:b.txt:a.txt"}},
        {5, "/volume1/Data/a.txt", nullptr, {"U:a.txt"}},
        {6, "/volume1/Data/a.txt", nullptr, {"D:a.txt"}},
        {7, "/volume1/Data/a.txt", nullptr, {}},
        {8, "/volume1/Data", nullptr, {"R:"}},
        {9, "/volume1/Data/a.txt", nullptr, {}},
    };
    for (const Case &c : cases) {
        unlink(kQueue.c_str());
        EXPECT_EQ(KESTFIndexAdd(c.path, c.old, c.op), 0)
            << c.op << std::hex << " " << QLIBCErrGet();
        EXPECT_EQ(Queued(), c.lines) << c.op;
    }
    // The last case left no queue behind, so this add makes a new one and its mode can be checked:
    // 0777 under a umask of 022 gives 0755.
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/a.txt", nullptr, 1), 0);
    struct stat st = {};
    ASSERT_EQ(stat(kQueue.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "made 0777 under the umask";

    unlink(kQueue.c_str());
    // Relative paths are taken from the working directory. Nothing called "sub" exists in Data, so
    // "sub/.." cannot be resolved and stays in the line, while the plain "./" is dropped.
    ASSERT_EQ(chdir("/volume1/Data"), 0);
    EXPECT_EQ(KESTFIndexAdd("./c.txt", nullptr, 1), 0);
    EXPECT_EQ(KESTFIndexAdd("sub/../d.txt", nullptr, 1), 0);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"a:c.txt", "a:sub/../d.txt"}))
        << "resolved when it exists";
    // The working directory belongs to the whole process and would otherwise carry over to
    // whatever runs next.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(ShareIndex, RenamesIntoAndOutOfTheRecycleBin)
{
    struct Case {
        const char *path;
        const char *old;
        int rc;
        std::vector<std::string> lines;
    };
    // A rename across the bin's edge is queued as half a rename: coming out adds the new path with
    // "A:", going in deletes the old path with "D:". Within the bin it is refused. "#recycle2"
    // merely starts with the bin's name, so it gets an ordinary "N:" line.
    const Case cases[] = {
        {"/volume1/Data/a.txt", "/volume1/Data/#recycle/a.txt", 0, {"A:a.txt"}},
        {"/volume1/Data/#recycle/a.txt", "/volume1/Data/dir/a.txt", 0, {"D:dir/a.txt"}},
        {"/volume1/Data/#recycle/b", "/volume1/Data/#recycle/a", -1, {}},
        {"/volume1/Data/#recycle2/b", "/volume1/Data/a", 0, {"N:#recycle2/b:a"}},
    };
    for (const Case &c : cases) {
        unlink(kQueue.c_str());
        EXPECT_EQ(KESTFIndexAdd(c.path, c.old, 4), c.rc) << c.path;
        EXPECT_EQ(Queued(), c.lines) << c.path;
    }
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/b", nullptr, 4), -1) << "a rename needs its old path";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareIndex, PathsThatAreNotQueued)
{
    struct Case {
        const char *path;
        int code;
    };
    // Plain gets a code of its own because it is a real share without the index; the other rows
    // are bad parameters. The newline row shows why line breaks are refused: "a\nR:" would be read
    // back as two lines, the second being a rebuild.
    const Case cases[] = {
        {"/volume1/Data/#recycle", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Data/#recycle/a", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Plain/a", QLIB_ERR_SHARE_NOT_INDEXED},
        {"/volume1/Data/@eaDir/a", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Data/x/.DS_Store", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Data/KEST@file_index_queue", QLIB_ERR_BAD_PARAMETER},
        {"/volumeUSB1/usbshare1-1/a", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Other/a", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/a", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Data/a\nR:", QLIB_ERR_BAD_PARAMETER},
        {"/volume1/Data/a\rb", QLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        // Nearly all rows expect the same code, so one left over from the row before could pass
        // for this row's.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTFIndexAdd(c.path, nullptr, 2), -1) << c.path;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.path;
    }
    EXPECT_TRUE(Queued().empty());
    // The bin is matched as a whole folder name, so "#recycle1" is an ordinary folder.
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/#recycle1/f", nullptr, 2), 0);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"d:#recycle1/f"}));
}

TEST_F(ShareIndex, ARebuildIsQueuedOnce)
{
    // The two paths end in "r" and "r:" so that a search for the rebuild line by its last letters
    // would wrongly find one. The later rebuild of "dir" returns 0 and adds nothing, because the
    // share's "R:" already waits.
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/dir/letter", nullptr, 1), 0);
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/dir/oar:", nullptr, 1), 0);
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data", nullptr, 8), 0);
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/dir", nullptr, 8), 0);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"a:dir/letter", "a:dir/oar:", "R:"}))
        << "a path ending in the letters is no rebuild";
    unlink(kQueue.c_str());
    // The lower-case "r:" in the work file counts as a waiting rebuild just as "R:" does, so the
    // call succeeds without making a queue line.
    kest::test::WriteFile(kQueue + ".tmp", "a:x\nr:\n");
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data", nullptr, 8), 0);
    EXPECT_TRUE(Queued().empty()) << "one waits in the daemon's work file";
    // The content is unchanged and only the owner differs, so the new "R:" line shows that the
    // owner decides whether the work file is believed.
    ASSERT_EQ(chown((kQueue + ".tmp").c_str(), kest::test::kPlantingUser, 100), 0);
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data", nullptr, 8), 0);
    EXPECT_EQ(Queued(), std::vector<std::string>{"R:"}) << "a work file a user laid is none";
}

TEST_F(ShareIndex, AQueueThatCannotBeMadeIsTriedSixteenTimes)
{
    unlink("/volume1/@eaDir/Data/.keep");
    rmdir("/volume1/@eaDir/Data");
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/a", nullptr, 1), -1);
    EXPECT_EQ(pauses, 16);
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "Failed to open " + kQueue +
                                                    " (No such file or directory)."));
    // This sets up what a user could leave in a folder open to everyone. lchown changes the owner
    // of the link itself, where chown would follow it to its target.
    ASSERT_EQ(chmod("/volume1/@eaDir", 0777), 0);
    ASSERT_EQ(symlink("/tmp/elsewhere", "/volume1/@eaDir/Data"), 0);
    ASSERT_EQ(lchown("/volume1/@eaDir/Data", kest::test::kPlantingUser, 100), 0);
    // The target already holds a queue file, so a writer that followed the link would find one to
    // append to. An empty file afterwards shows that it did not.
    kest::test::WriteFile("/tmp/elsewhere/KEST@file_index_queue", "");
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/a", nullptr, 1), -1)
        << "a queue behind a linked folder is not written";
    EXPECT_EQ(kest::test::ReadFile("/tmp/elsewhere/KEST@file_index_queue"), "");
}

// "@eaDir" is everyone's: whatever a user lays at a share's queue, root's
// lines go only into a queue of root's own, and what the user laid, or led
// to, stays as it was.
TEST_F(ShareIndex, AQueueThatIsNotRootsOwnIsReplaced)
{
    // The file sits on the queue's own volume because a hard link, which one row makes, cannot
    // cross file systems.
    const std::string victim = "/volume1/.root-secret";
    const uid_t user = kest::test::kPlantingUser;
    struct Case {
        const char *what;
        std::function<void()> lay;
        std::vector<std::string> lines;
    };
    // An ASSERT inside a lambda returns from the lambda alone, so a failed chown is reported but
    // the row still runs on.
    auto usersFile = [&](mode_t mode) {
        kest::test::WriteFile(kQueue, "theirs\n", mode);
        ASSERT_EQ(chown(kQueue.c_str(), user, user), 0);
    };
    // Only root's own queue keeps its old line and gains the new one. In the other rows what was
    // laid is discarded, so the queue holds the new line alone.
    const Case cases[] = {
        {"root's own queue",
         [&] { kest::test::WriteFile(kQueue, "a:old\n", 0777); },
         {"a:old", "a:a"}},
        {"another user's file", [&] { usersFile(0644); }, {"a:a"}},
        {"another user's file anyone may write", [&] { usersFile(0666); }, {"a:a"}},
        {"a second name of root's file",
         [&] { ASSERT_EQ(link(victim.c_str(), kQueue.c_str()), 0); },
         {"a:a"}},
        {"a link to root's file",
         [&] { ASSERT_EQ(symlink(victim.c_str(), kQueue.c_str()), 0); },
         {"a:a"}},
        {"a FIFO",
         [&] {
             ASSERT_EQ(mkfifo(kQueue.c_str(), 0666), 0);
             ASSERT_EQ(lchown(kQueue.c_str(), user, user), 0);
         },
         {"a:a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::WriteFile(victim, "root's\n", 0600);
        // The name must be free before each row lays its own entry: link, symlink and mkfifo all
        // fail on a name that exists.
        unlink(kQueue.c_str());
        c.lay();
        // Opening a FIFO for writing blocks until someone reads from it, so a writer that simply
        // opened the queue would never come back in that row.
        kest::test::HangGuard guard(c.what);
        EXPECT_EQ(KESTFIndexAdd("/volume1/Data/a", nullptr, 1), 0);
        EXPECT_EQ(Queued(), c.lines);
        struct stat st = {};
        // lstat looks at the entry itself, so a link left in place fails the regular-file check. A
        // link count of 1 shows the queue no longer shares its file with the victim.
        ASSERT_EQ(lstat(kQueue.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1);
        EXPECT_EQ(kest::test::ReadFile(victim), "root's\n");
        EXPECT_EQ(kest::test::EntriesBeside(kQueue), std::vector<std::string>{});
        // The replacement has to work at the first try, not after a round of retries.
        EXPECT_EQ(pauses, 0);
    }
}

TEST_F(ShareIndex, TheDaemonRequestIsTheAppliancesLayout)
{
    kest::test::FileIndexDaemon daemon;
    // A request is 500 bytes: a four-byte little-endian value, then 496 bytes of name padded with
    // zeros. At most 492 characters of the name are sent, so the last four bytes stay zero. The
    // 495-character name would fit with its terminator, yet loses its last three.
    const std::string name492(492, 'n');
    const std::string name495 = name492 + "xyz";
    struct Case {
        const char *name;
        int value;
        std::string expected;
    };
    const Case cases[] = {
        {"Data", 1, std::string("\x01\0\0\0Data", 8) + std::string(492, '\0')},
        {nullptr, 0, std::string(500, '\0')},
        {name492.c_str(), 0, std::string(4, '\0') + name492 + std::string(4, '\0')},
        {name495.c_str(), -2, std::string("\xFE\xFF\xFF\xFF", 4) + name492 + std::string(4, '\0')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESTFIndexNotify(c.name, c.value), 0);
    }
    std::vector<std::string> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].size(), 500u) << i;
        EXPECT_EQ(requests[i], cases[i].expected) << i;
    }
}

TEST_F(ShareIndex, ARefusalOrNoDaemonFailsTheRequest)
{
    EXPECT_EQ(KESTFIndexNotify("Data", 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    kest::test::FileIndexDaemon refusing(-1);
    // The failed open above left its code set, so it is cleared to show that a refusal adds none.
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTFIndexNotify("Data", 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0) << "a refusal sets no code";
    // The refused request did reach the daemon, which sets this failure apart from the first one.
    EXPECT_EQ(refusing.Requests().size(), 1u);
}

TEST_F(ShareIndex, TurningAShareIndexOnAndOff)
{
    kest::test::FileIndexDaemon daemon;
    kest::test::InstallAclToolStandIn();
    ASSERT_EQ(symlink("/usr/bin/sqlite3", KEST_FINDEX_SQLITE), 0)
        << "the real sqlite3 as the appliance's";
    kest::test::WriteFile(KEST_FINDEX_SCHEMA,
                          "CREATE TABLE file_index (path TEXT PRIMARY KEY, mtime INTEGER);\n");
    EXPECT_EQ(KESTShareFIndexSet(1, "usbshare1-1"), -1);
    EXPECT_FALSE(kest::test::Exists("/volumeUSB1/usbshare1-1/@eaDir"))
        << "an external share gets nothing";
    EXPECT_TRUE(daemon.Requests().empty());

    const std::string db = "/volume1/@eaDir/Data/KEST@.fileindexdb";
    // Errors are captured along with the output, so a database sqlite3 cannot read yields its
    // message instead of a table name. The newline is kept, hence "file_index\n". Output with no
    // newline gives an empty string, since npos + 1 wraps to 0.
    auto tables = [&db] {
        kest::core::RunOptions options;
        options.flags = kest::core::RunOptions::kSearchPath;
        options.out = kest::core::RunOptions::Out::kCapture;
        options.err = kest::core::RunOptions::Err::kWithOutput;
        std::string out;
        kest::core::Run({"sqlite3", db, ".tables"}, options, &out);
        // Its first line, as it printed it.
        return out.empty() ? std::string("<nothing>") : out.substr(0, out.find('\n') + 1);
    };
    unlink("/volume1/@eaDir/Data/.keep");
    ASSERT_EQ(rmdir("/volume1/@eaDir/Data"), 0);
    // A plain file stands where the index folder belongs, so switching on has to replace it before
    // the database can be made.
    kest::test::WriteFile("/volume1/@eaDir/Data", "not a folder");
    // The share is found whatever the letter case: "data" is asked for, while the paths and the
    // daemon's request use "Data".
    ASSERT_EQ(KESTShareFIndexSet(1, "data"), 0) << std::hex << QLIBCErrGet();
    struct stat st = {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(tables(), "file_index\n");
    EXPECT_EQ(Queued(), (std::vector<std::string>{"R:"}));
    std::vector<std::string> requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The value runs opposite to the switch: turning on sends 0 and turning off sends 1. Nine
    // bytes cover the value, the four letters and the first zero after them. Requests pile up over
    // the test, so the counts go 1, 2, 3.
    EXPECT_EQ(requests[0].substr(0, 9), std::string("\0\0\0\0Data\0", 9)) << "start the share";

    // Again over a spoilt index: a fresh database, the rebuild queued once.
    kest::test::WriteFile(db, "an old index");
    ASSERT_EQ(KESTShareFIndexSet(1, "Data"), 0);
    EXPECT_EQ(tables(), "file_index\n");
    EXPECT_EQ(Queued(), (std::vector<std::string>{"R:"}));
    ASSERT_EQ(daemon.Requests().size(), 2u);

    // With these two planted, all four names exist when the index is turned off, so each removal
    // is really tested.
    kest::test::WriteFile(db + "-journal", "");
    kest::test::WriteFile(kQueue + ".tmp", "");
    ASSERT_EQ(KESTShareFIndexSet(0, "Data"), 0);
    requests = daemon.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].substr(0, 9), std::string("\x01\0\0\0Data\0", 9)) << "stop the share";
    for (const std::string &gone : {db, db + "-journal", kQueue, kQueue + ".tmp"}) {
        EXPECT_FALSE(kest::test::Exists(gone)) << gone;
    }
    EXPECT_EQ(KESTShareFIndexSet(1, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The index folder is everyone's to write: whatever a user lays at the
// database's name is replaced by the new database, never written through,
// re-moded or waited on.
TEST_F(ShareIndex, AnIndexDatabaseIsMadeOverWhateverStandsAtItsName)
{
    kest::test::FileIndexDaemon daemon;
    kest::test::InstallAclToolStandIn();
    ASSERT_EQ(symlink("/usr/bin/sqlite3", KEST_FINDEX_SQLITE), 0);
    kest::test::WriteFile(KEST_FINDEX_SCHEMA, "CREATE TABLE file_index (path TEXT);\n");
    const std::string db = "/volume1/@eaDir/Data/KEST@.fileindexdb";
    const std::string victim = "/etc/kest-index-victim";
    struct Case {
        const char *what;
        void (*lay)(const std::string &db, const std::string &victim);
    };
    const Case cases[] = {
        {"a link to root's file",
         [](const std::string &at, const std::string &to) {
             ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
         }},
        {"a FIFO", [](const std::string &at,
                      const std::string &) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
        {"a link to a missing file of root's",
         [](const std::string &at, const std::string &to) {
             ASSERT_EQ(symlink((to + ".new").c_str(), at.c_str()), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::WriteFile(victim, "root's own\n", 0600);
        unlink(db.c_str());
        c.lay(db, victim);
        {
            kest::test::HangGuard guard(c.what);
            ASSERT_EQ(KESTShareFIndexSet(1, "Data"), 0) << std::hex << QLIBCErrGet();
        }
        struct stat st = {};
        ASSERT_EQ(lstat(db.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0777u);
        EXPECT_EQ(kest::test::ReadFile(victim), "root's own\n");
        ASSERT_EQ(stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "root's file keeps its mode";
        EXPECT_FALSE(kest::test::Exists(victim + ".new"));
        // SQLite names its journal after the database file, so one beside the victim would mean it
        // had worked through the link.
        EXPECT_FALSE(kest::test::Exists(victim + "-journal"));
    }
}

TEST_F(ShareIndex, AnIndexNeedsTenMebibytesOnItsVolume)
{
    // The volume is exactly 10485760 bytes, so the limit itself counts as enough. One more byte in
    // use brings it below. The folder asked about need not exist; its volume is what is measured.
    kest::test::MountVolume("/volume2", 10 << 20);
    EXPECT_EQ(KESTFIndexIsSpaceEnough("/volume2/Small"), 1);
    kest::test::WriteFile("/volume2/one-byte", "x");
    EXPECT_EQ(KESTFIndexIsSpaceEnough("/volume2/Small"), 0);
    EXPECT_EQ(KESTFIndexIsSpaceEnough("/volume1/Data"), 1);
    EXPECT_EQ(KESTFIndexIsSpaceEnough("/tmp/x"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_VOLUME_INFO);
    EXPECT_EQ(KESTFIndexIsSpaceEnough("/volume3/x"), -1) << "no such volume mounted";
}

TEST_F(ShareIndex, MediaOperationsWriteAbsolutePathsWithTheTag)
{
    kest::test::NamedProcess daemon = MediaDaemon();
    kest::test::WriteFile("/volume1/Photos/p.jpg", "");
    kest::test::WriteFile("/volume1/Photos/album/.keep", "");
    // A user's link to a folder is no folder of the share's.
    ASSERT_EQ(symlink("/etc", "/volume1/Photos/to-etc"), 0);
    struct Case {
        int op;
        const char *path;
        const char *old;
        const char *tag;
        int rc;
        const char *line;
    };
    // The numbers mean other things here than for the share queue: 8 writes "O:", 10 is the
    // rebuild and 5 is refused. A rename looks at what stands at the new path: a folder gives
    // "N:", anything else, even a link to a folder, gives "n:", and a missing path fails.
    // Operations 8 and 9 are queued even for Plain, where an add is dropped with a 0.
    const Case cases[] = {
        {1, "/volume1/Photos/p.jpg", nullptr, nullptr, 0, "a:/volume1/Photos/p.jpg"},
        {1, "/volume1/Photos/p.jpg", nullptr, "copy", 0, "copy:1:a:/volume1/Photos/p.jpg"},
        {2, "/volume1/Photos/gone.jpg", nullptr, nullptr, 0, "d:/volume1/Photos/gone.jpg"},
        {3, "/volume1/Photos/album", nullptr, nullptr, 0, "A:/volume1/Photos/album"},
        {7, "/volume1/Photos/album", nullptr, nullptr, 0, "D:/volume1/Photos/album"},
        {8, "/volume1/Plain/x", nullptr, nullptr, 0, "O:/volume1/Plain/x"},
        {9, "/volume1/Plain/x", nullptr, "t", 0, "t:1:o:/volume1/Plain/x"},
        {10, "/volume1/Photos/album", nullptr, nullptr, 0, "R:/volume1/Photos/album"},
        {4, "/volume1/Photos/p.jpg", "/volume1/Photos/q.jpg", nullptr, 0,
         "n:/volume1/Photos/p.jpg:/volume1/Photos/q.jpg"},
        {4, "/volume1/Photos/album", "/volume1/Photos/old", nullptr, 0,
         "N:/volume1/Photos/album:/volume1/Photos/old"},
        {4, "/volume1/Photos/to-etc", "/volume1/Photos/old", nullptr, 0,
         "n:/volume1/Photos/to-etc:/volume1/Photos/old"},
        {11, "/volume1/Photos/p.jpg", "/volume1/Plain/q.jpg", nullptr, 0,
         "n:/volume1/Photos/p.jpg:/volume1/Plain/q.jpg"},
        {5, "/volume1/Photos/p.jpg", nullptr, nullptr, -1, nullptr},
        {1, "/volume1/Plain/p.jpg", nullptr, nullptr, 0, nullptr},
        {1, "/volume1/Photos/#recycle/p.jpg", nullptr, nullptr, 0, nullptr},
        {4, "/volume1/Plain/p.jpg", "/volume1/Plain/q.jpg", nullptr, 0, nullptr},
        {4, "/volume1/Photos/none.jpg", "/volume1/Photos/q.jpg", nullptr, -1, nullptr},
    };
    for (const Case &c : cases) {
        unlink(kMediaQueue.c_str());
        EXPECT_EQ(KESTIndexAddEx(c.path, c.old, c.op, c.tag, 1), c.rc) << c.op << " " << c.path;
        std::vector<std::string> expected;
        if (c.line != nullptr) {
            expected.push_back(c.line);
        }
        EXPECT_EQ(Queued(kMediaQueue), expected) << c.op << " " << c.path;
        // The daemon is woken only when a line was written, including for calls that return 0
        // without one.
        EXPECT_EQ(daemon.TakeSignals(),
                  c.line ? std::vector<std::string>{"USR1"} : std::vector<std::string>{})
            << c.op << " " << c.path;
    }
    EXPECT_TRUE(
        kest::test::LoggedWith(LOG_ERR, "unsupported mode: 5, path: /volume1/Photos/p.jpg"));
    unlink(kMediaQueue.c_str());
    // KESTIndexAddByOp numbers its operations differently: 2 writes "D:" here, while KESTIndexAdd
    // writes "d:" for the same number.
    EXPECT_EQ(KESTIndexAddByOp("/volume1/Photos/p.jpg", 2), 0);
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 1), 0);
    EXPECT_EQ(Queued(kMediaQueue),
              (std::vector<std::string>{"D:/volume1/Photos/p.jpg", "a:/volume1/Photos/p.jpg"}));
}

TEST_F(ShareIndex, MediaRenamesIntoAndOutOfTheRecycleBin)
{
    kest::test::NamedProcess daemon = MediaDaemon();
    // Both files must exist, since a media rename fails when nothing stands at its new path. The
    // lines use the lower-case letters, where the share queue writes "A:" and "D:".
    kest::test::WriteFile("/volume1/Photos/#recycle/p.jpg", "");
    kest::test::WriteFile("/volume1/Photos/p.jpg", "");
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/#recycle/p.jpg", "/volume1/Photos/p.jpg", 4), 0);
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", "/volume1/Photos/#recycle/p.jpg", 4), 0);
    EXPECT_EQ(Queued(kMediaQueue),
              (std::vector<std::string>{"d:/volume1/Photos/p.jpg", "a:/volume1/Photos/p.jpg"}));
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p\n.jpg", nullptr, 1), -1) << "one path is one line";
}

TEST_F(ShareIndex, AMediaRebuildIsQueuedOnce)
{
    kest::test::NamedProcess daemon = MediaDaemon();
    kest::test::WriteFile("/volume1/Plain/.keep", "");
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos", nullptr, 10), 0);
    // The waiting line is compared without regard to letter case, so this counts as the Photos
    // rebuild again. A repeat returns -1 here, while a repeated share rebuild returns 0.
    EXPECT_EQ(KESTIndexAdd("/VOLUME1/photos", nullptr, 10), -1)
        << "missing: queued as given, but once";
    EXPECT_EQ(KESTIndexAdd("/volume1/Plain", nullptr, 10), 0) << "exists and is not indexed";
    EXPECT_EQ(KESTIndexAdd("/volume1/Gone", nullptr, 10), 0) << "missing: queued as given";
    EXPECT_EQ(Queued(kMediaQueue),
              (std::vector<std::string>{"R:/volume1/Photos", "R:/volume1/Gone"}));
}

TEST_F(ShareIndex, TheMarkerWaitsWhileTheMediaDaemonIsDown)
{
    kest::test::WriteFile("/volume1/Photos/p.jpg", "");
    // Both adds succeed and queue their lines with no daemon. The first makes the marker and logs;
    // the second finds the marker and stays quiet.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 1), 0);
        EXPECT_TRUE(kest::test::Exists(KEST_INDEX_MARKER));
    }
    int logged = 0;
    for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
        logged += text.find("Indexing daemon is not running") != std::string::npos;
    }
    EXPECT_EQ(logged, 1) << "said once, while the marker stands";
    struct stat st = {};
    ASSERT_EQ(lstat(KEST_INDEX_MARKER, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    {
        kest::test::NamedProcess daemon = MediaDaemon();
        // The first add that finds the daemon running removes the marker and sends the signal. Its
        // line joins the two queued earlier, making the three counted at the end.
        EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 2), 0);
        EXPECT_FALSE(kest::test::Exists(KEST_INDEX_MARKER));
        EXPECT_EQ(daemon.TakeSignals(), (std::vector<std::string>{"USR1"}));
    }
    EXPECT_EQ(Queued(kMediaQueue).size(), 3u);
}

TEST_F(ShareIndex, AMediaQueueThatCannotBeOpenedIsTriedSixteenTimes)
{
    kest::test::NamedProcess daemon = MediaDaemon();
    kest::test::WriteFile(kMediaQueue + "/.keep", "");  // a folder in its place
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 2), -1);
    // The share queue's test counts 16 for the same kind of failure, so the two retry loops do not
    // pause alike and their numbers are not interchangeable.
    EXPECT_EQ(pauses, 15);
    EXPECT_EQ(daemon.TakeSignals(), (std::vector<std::string>{"USR1"})) << "woken all the same";
}

// Both queues are open to everyone: a holder of a queue's lock that never
// lets go ends the write within its bound, with the lock's code.
TEST_F(ShareIndex, AQueueHeldForEverIsGivenUpWithinItsBound)
{
    kest::test::NamedProcess daemon = MediaDaemon();
    struct Row {
        const char *what;
        std::string queue;
        int (*add)();
    } rows[] = {
        {"share queue", kQueue, [] { return KESTFIndexAdd("/volume1/Data/a", nullptr, 1); }},
        {"media queue", kMediaQueue,
         [] { return KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 2); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        kest::test::WriteFile(row.queue, "");
        chmod(row.queue.c_str(), 0777);
        // flock needs no write access, so a read-only descriptor can hold the queue. The lock
        // belongs to this open of the file, so the writer's own open conflicts with it even within
        // one process.
        kest::base::UniqueFd holder(open(row.queue.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(holder.Valid());
        ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
        EXPECT_EQ(row.add(), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
        EXPECT_TRUE(Queued(row.queue).empty());
        holder.Reset();
        EXPECT_EQ(row.add(), 0) << "the lock let go, the queue takes the line";
        EXPECT_EQ(Queued(row.queue).size(), 1u);
    }
}

TEST_F(ShareIndex, AUsersOwnPhotoAndMusicFoldersFollowTheirLibraries)
{
    kest::test::NamedProcess daemon = MediaDaemon();
    kest::test::ShareServices services;
    const std::string alice = "/volume1/homes/alice";
    const std::string bob = "/volume1/homes/@DH-CORP/12/bob-3";
    for (const std::string &path : {alice + "/photo/p.jpg", alice + "/Music/m.mp3",
                                    alice + "/docs/d.txt", bob + "/photo/p.jpg"}) {
        // Homes are looked up by the full file path, so each file asked about needs its own entry.
        // A path left out, such as carol's, counts as lying in no home.
        services.Homes()[path] = {1,
                                  path.find("@DH-") != std::string::npos ? KEST_HOME_KIND_DOMAIN
                                                                         : KEST_HOME_KIND_LOCAL,
                                  "", ""};
    }
    // The add returns 0 whether or not it queues, so the queue itself has to give the answer.
    auto queuedFor = [&](const std::string &path) {
        unlink(kMediaQueue.c_str());
        EXPECT_EQ(KESTIndexAdd(path.c_str(), nullptr, 1), 0);
        return !Queued(kMediaQueue).empty();
    };
    EXPECT_FALSE(queuedFor(alice + "/photo/p.jpg")) << "personal libraries off";
    // One file has a quoted, upper-case "YES" and the other a bare yes; both must switch the
    // library on.
    kest::test::WriteFile("/var/packages/Lumenshelf/etc/settings.conf",
                          "runpersonallumenshelf=\"YES\"\n");
    kest::test::WriteFile("/var/packages/Tunecrate/etc/audio.conf",
                          "enable_personal_library=yes\n");
    EXPECT_TRUE(queuedFor(alice + "/photo/p.jpg"));
    EXPECT_TRUE(queuedFor(alice + "/Music/m.mp3"));
    EXPECT_TRUE(queuedFor(bob + "/photo/p.jpg"));
    EXPECT_FALSE(queuedFor(alice + "/docs/d.txt"))
        << "the homes share's own media bit does not count";
    EXPECT_FALSE(queuedFor("/volume1/homes/carol/photo/p.jpg")) << "in no home";
}

// None of ShareIndex's set-up runs here, so neither index feature is switched on.
class ShareIndexOff : public kest::test::ShareTest {};

TEST_F(ShareIndexOff, AModelWithoutIndexingQueuesNothing)
{
    kest::test::MountVolume("/volume1", 16 << 20);
    // Data still has fileindex=yes in this configuration, so the refusals below come from the
    // model and not from the share.
    WriteConf(kShares);
    EXPECT_EQ(KESTFIndexAdd("/volume1/Data/a", nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INDEX_DAEMON_DOWN);
    EXPECT_EQ(KESTFIndexNotify("Data", 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INDEX_DAEMON_DOWN);
    EXPECT_EQ(KESTShareFIndexSet(1, "Data"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INDEX_DAEMON_DOWN);
    // The media call reports success and quietly writes nothing, unlike the share queue calls
    // above, which fail with a code.
    EXPECT_EQ(KESTIndexAdd("/volume1/Photos/p.jpg", nullptr, 1), 0);
    EXPECT_FALSE(kest::test::Exists(kMediaQueue));
    EXPECT_FALSE(kest::test::Exists(kQueue));
}
