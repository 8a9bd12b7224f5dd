// What the index services hear of a rename, a removal, a copy and a move
// of metadata in a share with file indexing and media indexing on.

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core_clock.h"
#include "kest_ea_copy.h"
#include "kest_share_index.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_acltool.h"

using Lines = std::vector<std::string>;

namespace {

// The two queues name the same file differently: lines here give it relative to the share, as in
// "b.txt", while the media queue's lines carry the full path, as in "/volume1/Data/b.txt".
const std::string kQueue = "/volume1/@eaDir/Data/KEST@file_index_queue";
const std::string kMediaQueue = KEST_INDEX_QUEUE;

// Stands in for the clock's pause, so a wait that goes through that hook returns at once.
void NoPause(uint64_t) {}

class EAIndex : public kest::test::ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        kest::test::WriteDefaults({"supportfileindex", "supportphoto"});
        kest::test::MountVolume("/volume1", 64 << 20);
        kest::test::InstallAclToolStandIn();
        // Writing a file makes the folders above it, so each ".keep" is there only to bring its
        // folder into being.
        for (const char *folder : {"/volume1/Data", "/volume1/@eaDir/Data", "/var/spool"}) {
            kest::test::WriteFile(std::string(folder) + "/.keep", "");
        }
        WriteConf("[Data]\n\tpath=/volume1/Data\n\tfileindex=yes\n\tmediaindex=yes\n");
        kest::core::clockPause = NoPause;
        // A moved file that is not there takes the volume kind of the working
        // folder: the share's, as for a caller working in it, never that of
        // whatever holds the build tree the test started in.
        ASSERT_EQ(chdir("/volume1/Data"), 0);
    }

    static void Clear()
    {
        // The results are ignored because a queue that was not written, as before the first case,
        // is no error.
        unlink(kQueue.c_str());
        unlink(kMediaQueue.c_str());
    }
};

}  // namespace

TEST_F(EAIndex, EachOperationQueuesItsLines)
{
    kest::test::NamedProcess daemon("/usr/kest/sbin/kestindexd", {}, KEST_INDEX_PID_FILE);
    // The first member chooses the file index and the second the media index. A null selector, as
    // in the plain rename, leaves both on.
    const KEST_EA_INDEX_SELECTOR fileOnly = {1, 0};
    const KEST_EA_INDEX_SELECTOR mediaOnly = {0, 1};
    struct Case {
        const char *what;
        // A plain function pointer takes only lambdas without captures, which is why the selector
        // comes in as an argument.
        int (*run)(const KEST_EA_INDEX_SELECTOR *);
        const KEST_EA_INDEX_SELECTOR *selector;
        Lines fileLines;
        Lines mediaLines;
    };
    const Case cases[] = {
        {"rename",
         [](const KEST_EA_INDEX_SELECTOR *s) {
             return KESTEARename("/volume1/Data/a.txt", "/volume1/Data/b.txt", -1, s);
         },
         nullptr,
         {"N:b.txt:a.txt"},
         {"n:/volume1/Data/b.txt:/volume1/Data/a.txt"}},
        {"rename, file index only",
         [](const KEST_EA_INDEX_SELECTOR *s) {
             return KESTEARename("/volume1/Data/a.txt", "/volume1/Data/b.txt", -1, s);
         },
         &fileOnly,
         {"N:b.txt:a.txt"},
         {}},
        {"rename of a folder",
         [](const KEST_EA_INDEX_SELECTOR *s) {
             // The media queue tells folders from files by the letter's case: "N" for this folder,
             // "n" for a renamed file. The target is what exists on disk, so its kind is the one
             // that can be looked up.
             return KESTEARename("/volume1/Data/old", "/volume1/Data/dir", -1, s);
         },
         &mediaOnly,
         {},
         {"N:/volume1/Data/dir:/volume1/Data/old"}},
        {"removal",
         [](const KEST_EA_INDEX_SELECTOR *s) {
             return KESTEARemove("/volume1/Data/gone.txt", -1, s);
         },
         nullptr,
         {"D:gone.txt"},
         {"D:/volume1/Data/gone.txt"}},
        {"copy of a file",
         [](const KEST_EA_INDEX_SELECTOR *) {
             // Copies take no selector; the last two arguments switch the indexes on instead.
             return KESTEACopy("/volume1/Data/b.txt", "/volume1/Data/c.txt", 0, 0, -1, -1, 1, 1);
         },
         nullptr,
         {"a:c.txt"},
         {"a:/volume1/Data/c.txt"}},
        {"copy of a folder",
         [](const KEST_EA_INDEX_SELECTOR *) {
             return KESTEACopy("/volume1/Data/dir", "/volume1/Data/dir2", 0, 0, -1, -1, 1, 1);
         },
         nullptr,
         {"a:dir2"},
         {"A:/volume1/Data/dir2"}},
        {"move",
         [](const KEST_EA_INDEX_SELECTOR *) {
             // The third argument makes the copy a move. The file index hears of it as a removal
             // and then an addition, in that order, the media index as one rename.
             return KESTEACopy("/volume1/Data/x.txt", "/volume1/Data/c.txt", 1, 0, -1, -1, 1, 1);
         },
         nullptr,
         {"D:x.txt", "A:c.txt"},
         {"n:/volume1/Data/c.txt:/volume1/Data/x.txt"}},
        {"move without index flags",
         [](const KEST_EA_INDEX_SELECTOR *) {
             return KESTEACopy("/volume1/Data/x.txt", "/volume1/Data/c.txt", 1, 0, -1, -1, 0, 0);
         },
         nullptr,
         {},
         {}},
    };
    // Only targets and copy sources are made. "a.txt", "old", "gone.txt" and "x.txt" stay absent,
    // as they would be once the file itself was moved or removed.
    kest::test::WriteFile("/volume1/Data/b.txt", "b");
    kest::test::WriteFile("/volume1/Data/c.txt", "c");
    kest::test::WriteFile("/volume1/Data/dir/.keep", "");
    kest::test::WriteFile("/volume1/Data/dir2/.keep", "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, lines of the case before would be compared too, as the whole queue has to
        // match in content and order.
        Clear();
        EXPECT_EQ(c.run(c.selector), 0);
        EXPECT_EQ(kest::test::FileLines(kQueue), c.fileLines);
        EXPECT_EQ(kest::test::FileLines(kMediaQueue), c.mediaLines);
    }
}
