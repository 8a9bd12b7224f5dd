// What a share's users can lay where a file's metadata lives ("@eaDir", its
// stream files, the per-file folder): a link to root's folder or file, a
// FIFO. The metadata calls never write, remove, read from or wait on what
// such an entry leads to; each says so with its result and a log line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "shares/sandboxed/ea_copy_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"
#include "support/stand-ins/standin_acltool.h"

using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// Root's folder that the users' links lead to, laid out as a file's
// metadata folder is, each file holding kRootsText.
constexpr const char *kRootsMeta = "/etc/kest-meta-root";
constexpr const char *kRootsText = "ROOT'S OWN, NOT THE USER'S\n";

void LayRootsMeta()
{
    for (const char *name : {"/f@KestEAStream", "/f@KestResource", "/f/KEST@thumb"}) {
        WriteFile(std::string(kRootsMeta) + name, kRootsText, 0600);
    }
}

// Root's folder, entry by entry: name, mode, content.
std::vector<std::string> RootsMeta()
{
    std::vector<std::string> lines;
    for (const char *name : {"", "/f@KestEAStream", "/f@KestResource", "/f", "/f/KEST@thumb"}) {
        const std::string path = std::string(kRootsMeta) + name;
        struct stat st = {};
        std::string line = path + (lstat(path.c_str(), &st) == 0 ? "" : " missing");
        line += " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_ino);
        if (S_ISREG(st.st_mode)) {
            line += " " + ReadFile(path);
        }
        lines.push_back(line);
    }
    return lines;
}

// Files below the volume holding root's text.
bool RootsTextBelow(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        return ReadFile(path).find(kRootsText) != std::string::npos;
    }
    if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    for (const std::string &name : kest::test::Listing(path)) {
        if (RootsTextBelow(path + "/" + name)) {
            return true;
        }
    }
    return false;
}

class EAUsersEntries : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 16u << 20);
        kest::test::InstallAclToolStandIn();
    }

    static void Lay()
    {
        LayRootsMeta();
        // The file and the file it is copied, moved or renamed to, each with
        // an "@eaDir" of its own.
        WriteFile("/volume1/s/f", "data");
        WriteFile("/volume1/s/@eaDir/f@KestEAStream", "the user's stream");
        WriteFile("/volume1/s/@eaDir/f@KestResource", "the user's resource");
        WriteFile("/volume1/s/@eaDir/f/KEST@thumb", "the user's thumb");
        WriteFile("/volume1/t/f", "data");
        ASSERT_EQ(mkdir("/volume1/t/@eaDir", 0777), 0);
    }
};

}  // namespace

TEST_F(EAUsersEntries, NothingALinkOrFifoLeadsToIsWrittenRemovedReadOrWaitedOn)
{
    const KEST_EA_INDEX_SELECTOR none = {0, 0};
    struct Case {
        const char *what;
        // What the user lays, as a path and where its link leads ("" a FIFO).
        const char *laid;
        const char *target;
        int (*call)();
        int result;  // a stream file that does not copy is logged, not failed
        bool logged;
    };
    static const KEST_EA_INDEX_SELECTOR *noIndex = &none;
    auto copy = [] {
        return KESTEACopy("/volume1/s/f", "/volume1/t/f", 0, 1, KEST_FS_EXT3, KEST_FS_EXT3, 0, 0);
    };
    auto move = [] {
        return KESTEACopy("/volume1/s/f", "/volume1/t/f", 1, 1, KEST_FS_EXT3, KEST_FS_EXT3, 0, 0);
    };
    auto eaRemove = [] { return KESTEARemove("/volume1/s/f", KEST_FS_EXT3, noIndex); };
    auto eaRename = [] {
        return KESTEARename("/volume1/s/f", "/volume1/t/f", KEST_FS_EXT3, noIndex);
    };
    const Case cases[] = {
        {"the source's @eaDir a link, copied", "/volume1/s/@eaDir", kRootsMeta, copy, -1, true},
        {"the source's @eaDir a link, moved", "/volume1/s/@eaDir", kRootsMeta, move, -1, true},
        {"the source's @eaDir a link, removed", "/volume1/s/@eaDir", kRootsMeta, eaRemove, -1,
         true},
        {"the source's @eaDir a link, renamed", "/volume1/s/@eaDir", kRootsMeta, eaRename, -3,
         true},
        {"the target's @eaDir a link, copied", "/volume1/t/@eaDir", kRootsMeta, copy, -1, true},
        {"the target's @eaDir a link, moved", "/volume1/t/@eaDir", kRootsMeta, move, -1, true},
        {"the target's @eaDir a link, renamed", "/volume1/t/@eaDir", kRootsMeta, eaRename, -3,
         true},
        // The user's link goes as a link.
        {"the per-file folder a link, removed", "/volume1/s/@eaDir/f", "/etc/kest-meta-root/f",
         eaRemove, 0, false},
        {"the per-file folder a link, moved", "/volume1/s/@eaDir/f", "/etc/kest-meta-root/f", move,
         -1, true},
        {"a stream file a link, copied", "/volume1/s/@eaDir/f@KestEAStream",
         "/etc/kest-meta-root/f@KestEAStream", copy, 0, true},
        {"a stream file a link, moved", "/volume1/s/@eaDir/f@KestEAStream",
         "/etc/kest-meta-root/f@KestEAStream", move, 0, true},
        {"a stream file a FIFO, copied", "/volume1/s/@eaDir/f@KestEAStream", "", copy, 0, true},
        {"a stream file a FIFO, moved", "/volume1/s/@eaDir/f@KestEAStream", "", move, 0, true},
        {"the target's stream file a link, copied onto", "/volume1/t/@eaDir/f@KestEAStream",
         "/etc/kest-meta-root/f@KestEAStream", copy, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lay();
        const std::vector<std::string> before = RootsMeta();
        ASSERT_EQ(system((std::string("rm -rf ") + c.laid).c_str()), 0);
        if (c.target[0] == '\0') {
            ASSERT_EQ(mkfifo(c.laid, 0666), 0);
        } else {
            ASSERT_EQ(symlink(c.target, c.laid), 0);
        }
        const size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
        int rc = 0;
        {
            kest::test::HangGuard guard(c.what);
            rc = c.call();
        }
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(RootsMeta(), before) << "root's folder as it was";
        EXPECT_FALSE(RootsTextBelow("/volume1")) << "nothing of root's read in";
        if (c.logged) {
            EXPECT_GT(kest::test::SyslogTexts(LOG_ERR).size(), logged) << "and is logged";
        }
        EXPECT_EQ(ReadFile("/volume1/s/f"), "data");
        ASSERT_EQ(system("rm -rf /volume1/s /volume1/t"), 0);
    }
}
