// What a handle of the live share database answers and writes when others
// change the file: a generation that cannot be read, a handle that is behind
// when it writes, a writer killed at each step of its change, two writing
// handles in one process, a child forked during a change, and an smb.conf
// stored into through a mapping.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kest_share.h"
#include "qlib_bdb.h"
#include "qlib_db185.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "share-db/share_db_view.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"

namespace {

const char kViewConf[] =
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "[Data]\n\tpath=/volume1/Data0\n"
    "[Other]\n\tpath=/volume1/Other\n";

class ShareDbView : public kest::test::ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        kest::test::MountVolume("/volume1", 16 << 20);
    }
};

using kest::test::InOtherProcess;
using kest::test::MoveShare;
using kest::test::PathInFile;
using kest::test::PathThrough;
using kest::test::ShareOf;
using kest::test::ShareThrough;

// Moved through a handle of its own, dumped, and closed: the change told.
bool MoveAndDump(const char *name, const char *path)
{
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    bool ok = db != nullptr && MoveShare(db, name, path) && KESTShareDBDump(db) == 0;
    KESTShareDBClose(db);
    return ok;
}

// The path line of the section in smb.conf, or "<absent>".
std::string PathInConf(const std::string &name)
{
    const std::string conf = kest::test::ReadFile(kest::test::kSmbConf);
    size_t at = conf.find("[" + name + "]\n");
    if (at == std::string::npos) {
        return "<absent>";
    }
    size_t next = conf.find("\n[", at + 1);
    size_t path = conf.find("\tpath=", at);
    if (path == std::string::npos || (next != std::string::npos && path > next)) {
        return "<no path>";
    }
    path += 6;
    return conf.substr(path, conf.find('\n', path) - path);
}

// Just past the start of the next second of the file times' clock.
void WaitForTheNextViewSecond()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long rest = 1000000000L - now.tv_nsec + 10000000L;
    const timespec pause = {rest / 1000000000L, rest % 1000000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

// A handle held across another process's change, and the process's index,
// read the file again when the generation that would tell them cannot be
// read; the next change told is followed as before.
TEST_F(ShareDbView, AGenerationThatCannotBeReadProvesNothing)
{
    struct Loss {
        const char *what;
        void (*lose)();
    };
    const Loss losses[] = {
        {"the share lock's file deleted", [] { ASSERT_EQ(unlink("/tmp/lock/lock_smb"), 0); }},
        {"the lock folder removed", [] { ASSERT_EQ(system("rm -rf /tmp/lock"), 0); }},
        {"the lock folder made 0775, put aside by the next lock",
         [] {
             ASSERT_EQ(chmod("/tmp/lock", 0775), 0);
             ASSERT_EQ(QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_SHARED, 0), 0);
             ASSERT_EQ(QLIBCFileUnlock(KEST_SHARE_LOCK_BIT), 0);
         }},
    };
    for (const Loss &loss : losses) {
        SCOPED_TRACE(loss.what);
        WriteConf(kViewConf);
        Build();
        KEST_SHARE_DB *held = KESTShareDBOpenDefault();
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(ShareThrough(held, "/volume1/Data0/x"), "Data");
        EXPECT_EQ(ShareOf("/volume1/Data0/x"), "Data");
        ASSERT_TRUE(InOtherProcess([] { return MoveShare("Data", "/volume1/Moved"); }));
        loss.lose();
        EXPECT_EQ(ShareThrough(held, "/volume1/Moved/x"), "Data");
        EXPECT_EQ(PathThrough(held, "Data"), "/volume1/Moved");
        EXPECT_EQ(ShareOf("/volume1/Moved/x"), "Data");
        EXPECT_EQ(ShareOf("/volume1/Data0/x"), "<none>");
        ASSERT_TRUE(InOtherProcess([] { return MoveShare("Data", "/volume1/Back"); }));
        EXPECT_EQ(ShareThrough(held, "/volume1/Back/x"), "Data");
        EXPECT_EQ(ShareOf("/volume1/Back/x"), "Data");
        EXPECT_EQ(ShareOf("/volume1/Moved/x"), "<none>");
        KESTShareDBClose(held);
    }
}

// A handle that is behind when it is written through starts on the file as
// another process left it: its dump never writes that process's change back.
TEST_F(ShareDbView, AWriteThroughAHandleThatIsBehindKeepsAnothersChange)
{
    struct Write {
        const char *what;
        bool (*write)(KEST_SHARE_DB *held);
    };
    const Write writes[] = {
        {"a dump", [](KEST_SHARE_DB *db) { return KESTShareDBDump(db) == 0; }},
        {"another share stored, then a dump",
         [](KEST_SHARE_DB *db) {
             return MoveShare(db, "Other", "/volume1/Elsewhere") && KESTShareDBDump(db) == 0;
         }},
        {"another share deleted, then a dump",
         [](KEST_SHARE_DB *db) {
             return KESTShareDBDelete(db, "Other") == 0 && KESTShareDBDump(db) == 0;
         }},
        {"another share stored, the handle closed",
         [](KEST_SHARE_DB *db) { return MoveShare(db, "Other", "/volume1/Elsewhere"); }},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.what);
        WriteConf(kViewConf);
        Build();
        KEST_SHARE_DB *held = KESTShareDBOpenDefault();
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(PathThrough(held, "Data"), "/volume1/Data0");
        ASSERT_TRUE(InOtherProcess([] { return MoveAndDump("Data", "/volume1/Moved"); }));
        ASSERT_TRUE(w.write(held)) << std::hex << QLIBCErrGet();
        EXPECT_EQ(PathThrough(held, "Data"), "/volume1/Moved");
        KESTShareDBClose(held);
        EXPECT_EQ(PathInFile("Data"), "/volume1/Moved");
        EXPECT_EQ(PathInConf("Data"), "/volume1/Moved");
    }
}

// A writer killed before its sync, after it, or after it told its change
// done: a held handle, lookups through the process's index and another
// process find what the file holds, with /tmp keeping whole seconds, the
// killed change in the same second and of the same size as the one before.
TEST_F(ShareDbView, AWriterKilledAtAnyStepOfItsChangeLeavesNoReaderBehind)
{
    WholeSecondTmp();
    enum Step { kBeforeTheSync, kAfterTheSync, kAfterTheTell };
    const struct {
        const char *what;
        Step step;
    } kills[] = {
        {"killed before its sync", kBeforeTheSync},
        {"killed after its sync", kAfterTheSync},
        {"killed after its change was told done", kAfterTheTell},
    };
    for (const auto &kill : kills) {
        SCOPED_TRACE(kill.what);
        // Only a kill in the same second as the change before shows the
        // fault; a second that ends in between is tried again.
        bool sameSecond = false;
        for (int attempt = 0; attempt < 10 && !sameSecond; ++attempt) {
            WriteConf(kViewConf);
            Build();
            KEST_SHARE_DB *held = KESTShareDBOpenDefault();
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(ShareThrough(held, "/volume1/Data0/f"), "Data");
            ASSERT_EQ(ShareOf("/volume1/Data0/f"), "Data");
            // The told change and the kill in one second, however loaded
            // the machine, as far as a second's start can give them.
            WaitForTheNextViewSecond();
            ASSERT_TRUE(InOtherProcess([] { return MoveShare("Other", "/volume1/Elsewhere"); }));
            ASSERT_EQ(ShareThrough(held, "/volume1/Elsewhere/f"), "Other");
            ASSERT_EQ(ShareOf("/volume1/Elsewhere/f"), "Other");
            struct stat told = {};
            ASSERT_EQ(stat(kest::test::kShareDb.c_str(), &told), 0);

            static Step step;
            step = kill.step;
            pid_t child = fork();
            if (child == 0) {
                KEST_SHARE_DB *db = KESTShareDBOpenDefault();
                if (db == nullptr || !MoveShare(db, "Data", "/volume1/Data9")) {
                    _exit(1);
                }
                if (step == kAfterTheSync) {
                    DB *file = db->pDb->pDb;
                    file->sync(file, 0);
                } else if (step == kAfterTheTell) {
                    kest::shares::ShareViewPublish(db);
                }
                _exit(0);
            }
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_EQ(status, 0);
            struct stat after = {};
            ASSERT_EQ(stat(kest::test::kShareDb.c_str(), &after), 0);
            sameSecond = after.st_ctime == told.st_ctime && after.st_size == told.st_size;

            const std::string data = PathInFile("Data");
            ASSERT_EQ(data, kill.step == kBeforeTheSync ? "/volume1/Data0" : "/volume1/Data9");
            const std::string old = data == "/volume1/Data0" ? "Data" : "<none>";
            const std::string moved = data == "/volume1/Data9" ? "Data" : "<none>";
            EXPECT_EQ(ShareThrough(held, "/volume1/Data0/f"), old);
            EXPECT_EQ(ShareThrough(held, "/volume1/Data9/f"), moved);
            EXPECT_EQ(PathThrough(held, "Data"), data);
            EXPECT_EQ(ShareOf("/volume1/Data0/f"), old);
            EXPECT_EQ(ShareOf("/volume1/Data9/f"), moved);
            static std::string expected;
            expected = moved;
            EXPECT_TRUE(InOtherProcess([] { return ShareOf("/volume1/Data9/f") == expected; }))
                << "another process";

            // The next writer's change is followed as before.
            ASSERT_TRUE(InOtherProcess([] { return MoveShare("Other", "/volume1/Other"); }));
            EXPECT_EQ(ShareThrough(held, "/volume1/Other/f"), "Other");
            EXPECT_EQ(ShareOf("/volume1/Other/f"), "Other");
            EXPECT_EQ(ShareOf("/volume1/Data9/f"), moved);
            KESTShareDBClose(held);
        }
        EXPECT_TRUE(sameSecond) << "no attempt killed the writer in the second of the change";
    }
}

namespace {

// Shares enough to fill several pages of the database: the first shares a
// page with the database's own records, the last lies pages away.
std::string ManyShares()
{
    std::string conf = "[global]\n\tworkgroup = WORKGROUP\n[A0]\n\tpath=/volume1/A0\n";
    for (int i = 0; i < 40; ++i) {
        conf += "[S" + std::to_string(100 + i) + "]\n\tpath=/volume1/S" + std::to_string(i) +
                "\n\tcomment=" + std::string(120, 'c') + "\n";
    }
    return conf + "[Z9]\n\tpath=/volume1/Z9\n";
}

}  // namespace

// Two handles of one process written through in turn: each begins on the
// other's change, and the file ends with both, whichever closes first and
// whether the last dumps or closes.
TEST_F(ShareDbView, TwoWritingHandlesOfOneProcessKeepEachOthersChanges)
{
    struct Order {
        const char *what;
        bool firstClosesFirst;
        bool lastDumps;
    };
    const Order orders[] = {
        {"the first closed, the second dumps", true, true},
        {"the first closed, then the second", true, false},
        {"the second closed, the first dumps", false, true},
    };
    for (const Order &order : orders) {
        SCOPED_TRACE(order.what);
        WriteConf(ManyShares());
        Build();
        KEST_SHARE_DB *first = KESTShareDBOpenDefault();
        KEST_SHARE_DB *second = KESTShareDBOpenDefault();
        ASSERT_TRUE(first != nullptr && second != nullptr);
        ASSERT_TRUE(MoveShare(first, "A0", "/volume1/A0-moved"));
        ASSERT_TRUE(MoveShare(second, "Z9", "/volume1/Z9-moved"));
        EXPECT_EQ(PathThrough(second, "A0"), "/volume1/A0-moved") << "begun on the first's change";
        KEST_SHARE_DB *closing = order.firstClosesFirst ? first : second;
        KEST_SHARE_DB *last = order.firstClosesFirst ? second : first;
        KESTShareDBClose(closing);
        if (order.lastDumps) {
            ASSERT_EQ(KESTShareDBDump(last), 0) << std::hex << QLIBCErrGet();
            EXPECT_EQ(PathInConf("A0"), "/volume1/A0-moved");
            EXPECT_EQ(PathInConf("Z9"), "/volume1/Z9-moved");
        }
        EXPECT_EQ(PathThrough(last, "A0"), "/volume1/A0-moved");
        EXPECT_EQ(PathThrough(last, "Z9"), "/volume1/Z9-moved");
        EXPECT_EQ(ShareThrough(last, "/volume1/A0-moved/x"), "A0");
        KESTShareDBClose(last);
        EXPECT_EQ(PathInFile("A0"), "/volume1/A0-moved");
        EXPECT_EQ(PathInFile("Z9"), "/volume1/Z9-moved");
        EXPECT_EQ(ShareOf("/volume1/A0-moved/x"), "A0");
        EXPECT_EQ(ShareOf("/volume1/Z9-moved/x"), "Z9");
    }
}

// A child forked while a handle of its parent is written through has a copy
// of that handle: the parent's change goes on and is told, and a change the
// child makes later begins on the file as the parent left it.
TEST_F(ShareDbView, AChildForkedDuringAChangeLeavesItToItsParent)
{
    WriteConf(kViewConf);
    Build();
    KEST_SHARE_DB *parent = KESTShareDBOpenDefault();
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(MoveShare(parent, "Data", "/volume1/Data1"));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(go[1]);
        char token = 0;
        const bool ok = read(go[0], &token, 1) == 1 && MoveShare("Data", "/volume1/Data2");
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    close(go[0]);
    EXPECT_TRUE(MoveShare(parent, "Other", "/volume1/Other1"));
    KESTShareDBClose(parent);
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PathInFile("Data"), "/volume1/Data2");
    EXPECT_EQ(PathInFile("Other"), "/volume1/Other1") << "the parent's change after the fork";
    EXPECT_EQ(ShareOf("/volume1/Other1/f"), "Other");
}

// smb.conf stored into through a shared mapping keeps its stamp: while the
// mapping lasts, a new handle's open reads smb.conf and rebuilds the
// database from what it holds.
TEST_F(ShareDbView, SmbConfStoredIntoThroughASharedMappingIsRebuiltFrom)
{
    WriteConf(kViewConf);
    Build();
    // Read a tick after its change: the database's record of it proves it.
    WaitATickAfterChange(kest::test::kSmbConf);
    ASSERT_EQ(ShareOf("/volume1/Data0/f"), "Data");
    ASSERT_EQ(ShareOf("/volume1/Data0/f"), "Data");
    struct stat st = {};
    ASSERT_EQ(stat(kest::test::kSmbConf.c_str(), &st), 0);

    // Its descriptor kept: on the sandbox's overlay of /usr a mapping alone
    // holds the file beneath, not the one a reader opens.
    int fd = open(kest::test::kSmbConf.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void *map =
        mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *at = static_cast<char *>(memmem(map, static_cast<size_t>(st.st_size), "/Data0", 6));
    ASSERT_NE(at, nullptr);
    memcpy(at, "/Data9", 6);
    EXPECT_EQ(ShareOf("/volume1/Data9/f"), "Data");
    EXPECT_EQ(ShareOf("/volume1/Data0/f"), "<none>");
    EXPECT_TRUE(InOtherProcess([] { return ShareOf("/volume1/Data9/f") == "Data"; }));
    munmap(map, static_cast<size_t>(st.st_size));
    close(fd);
}

namespace {

// The live database's bytes, as an outside writer copies them.
std::string DbCopy()
{
    return kest::test::ReadFile(kest::test::kShareDb);
}

// The copy put at the live name as an outside writer puts a file: written
// beside it and renamed over it.
void RenameOver(const std::string &copy)
{
    const std::string beside = kest::test::kShareDb + ".outside";
    kest::test::WriteFile(beside, copy, 0644);
    ASSERT_EQ(rename(beside.c_str(), kest::test::kShareDb.c_str()), 0);
}

}  // namespace

// A copy renamed over the database within the tick of the last change told
// (/tmp keeping whole seconds) leaves the replaced file with the stamp that
// change told: a held handle, the process's index and another process answer
// from the copy, a write through the handle goes into the copy, and a change
// under way when the copy came is refused and never told done.
TEST_F(ShareDbView, ACopyRenamedOverTheDatabaseWithinATickIsWhatIsAnswered)
{
    WholeSecondTmp();
    enum class Then { kLookups, kWriteAfter, kWriteAcross, kDumpAcross, kPublishAcross };
    const struct {
        const char *what;
        Then then;
    } cases[] = {
        {"lookups", Then::kLookups},
        {"a write through the handle after it", Then::kWriteAfter},
        {"a second write of a change begun before it", Then::kWriteAcross},
        {"a dump of a change begun before it", Then::kDumpAcross},
        {"a change begun before it, told done", Then::kPublishAcross},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool sameSecond = false;
        for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
            WriteConf(kViewConf);
            Build();
            ASSERT_TRUE(InOtherProcess([] { return MoveShare("Data", "/volume1/Moved"); }));
            const std::string copy = DbCopy();
            ASSERT_TRUE(InOtherProcess([] { return MoveShare("Data", "/volume1/Data1"); }));
            struct stat told = {};
            ASSERT_EQ(stat(kest::test::kShareDb.c_str(), &told), 0);
            KEST_SHARE_DB *held = KESTShareDBOpenDefault();
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(ShareThrough(held, "/volume1/Data1/f"), "Data");
            ASSERT_EQ(ShareOf("/volume1/Data1/f"), "Data");
            const bool across = c.then != Then::kLookups && c.then != Then::kWriteAfter;
            if (across) {
                ASSERT_TRUE(MoveShare(held, "Other", "/volume1/Other1"));
            }
            RenameOver(copy);
            struct stat after = {};
            ASSERT_EQ(stat(kest::test::kShareDb.c_str(), &after), 0);
            sameSecond = after.st_ctime == told.st_ctime;

            switch (c.then) {
            case Then::kLookups:
                EXPECT_EQ(ShareThrough(held, "/volume1/Moved/f"), "Data");
                EXPECT_EQ(ShareThrough(held, "/volume1/Data1/f"), "<none>");
                EXPECT_EQ(PathThrough(held, "Data"), "/volume1/Moved");
                break;
            case Then::kWriteAfter:
                EXPECT_TRUE(MoveShare(held, "Other", "/volume1/Other1"));
                break;
            case Then::kWriteAcross:
                EXPECT_FALSE(MoveShare(held, "Other", "/volume1/Other2"));
                EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DB_PUT);
                break;
            case Then::kDumpAcross:
                EXPECT_NE(KESTShareDBDump(held), 0);
                EXPECT_EQ(PathInConf("Data"), "/volume1/Data0") << "smb.conf left as it was";
                break;
            case Then::kPublishAcross:
                EXPECT_EQ(kest::shares::ShareViewPublish(held), -1);
                EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DB_PUT);
                break;
            }
            KESTShareDBClose(held);
            EXPECT_EQ(PathInFile("Data"), "/volume1/Moved");
            EXPECT_EQ(PathInFile("Other"),
                      c.then == Then::kWriteAfter ? "/volume1/Other1" : "/volume1/Other");
            EXPECT_EQ(ShareOf("/volume1/Moved/f"), "Data");
            EXPECT_EQ(ShareOf("/volume1/Data1/f"), "<none>");
            EXPECT_TRUE(InOtherProcess([] { return ShareOf("/volume1/Moved/f") == "Data"; }))
                << "another process";
            // The next change told is followed as before.
            ASSERT_TRUE(InOtherProcess([] { return MoveShare("Data", "/volume1/Back"); }));
            EXPECT_EQ(ShareOf("/volume1/Back/f"), "Data");
            EXPECT_EQ(PathInFile("Other"),
                      c.then == Then::kWriteAfter ? "/volume1/Other1" : "/volume1/Other");
        }
        EXPECT_TRUE(sameSecond) << "no attempt renamed the copy in the second of the change";
    }
}
