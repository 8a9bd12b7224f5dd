// Our reader of the exports(5) syntax.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kest_nfs.h"
#include "support/harness/scratch_dir.h"

namespace {

// Runs the reader of the exports syntax over files written to a scratch directory and compares its
// entries as text. ReadThrough fetches the reader's three functions, sets a file, asks for entries
// until there are none and keeps the result of the end call; Describe makes one line of each
// entry. An entry stands for one client of a path, so a line with two clients gives two. A null
// entry means the end of the file or a line that does not parse, and the end call tells which.
struct Read {
    std::vector<std::string> entries;  // "path|host|flags|anonuid|anongid|sec..."
    int end = 0;
};

std::string Describe(const KEST_NFS_EXPORTENT &e)
{
    char flags[16];
    snprintf(flags, sizeof flags, "%#x", static_cast<unsigned>(e.flags));
    std::string text = std::string(e.szPath) + "|" + e.szHost + "|" + flags + "|" +
                       std::to_string(e.anonUid) + "|" + std::to_string(e.anonGid);
    // The flavours end at the first empty slot or with the array when it is full. They are joined
    // in the order the reader stored them.
    for (int i = 0; i < KEST_NFS_SEC_MAX && e.secInfo[i].pFlavor != nullptr; ++i) {
        text += std::string(i == 0 ? "|" : ":") + e.secInfo[i].pFlavor->szName;
    }
    // The parts from here on appear just when the entry has them, so a field that is set
    // unexpectedly changes the text and fails the comparison. The number counts as present by its
    // flag, not by its value.
    if (e.flags & KEST_NFS_EXP_FSID) {
        text += "|fsid=" + std::to_string(e.fsid);
    }
    if (e.szUuid != nullptr) {
        text += "|uuid=" + std::string(e.szUuid);
    }
    if (e.szMountPoint != nullptr) {
        text += "|mp=" + std::string(e.szMountPoint);
    }
    if (e.fsLocMethod != KEST_NFS_FSLOC_NONE) {
        text += "|loc" + std::to_string(e.fsLocMethod) + "=" + e.szFsLocData;
    }
    if (e.pSquashUids != nullptr) {
        text +=
            "|uids=" + std::to_string(e.pSquashUids[0]) + "-" + std::to_string(e.pSquashUids[1]);
    }
    return text;
}

Read ReadThrough(const std::string &file)
{
    KEST_NFS_SETEXPORTENT set = nullptr;
    KEST_NFS_GETEXPORTENT get = nullptr;
    KEST_NFS_ENDEXPORTENT end = nullptr;
    EXPECT_EQ(KESTNFSDlOpenFunc(&set, &get, &end), 0);
    Read read;
    set(file.c_str(), "r");
    // Each entry is turned into text before the next is asked for, because the reader may use the
    // same storage again.
    while (KEST_NFS_EXPORTENT *entry = get(0, 1)) {
        read.entries.push_back(Describe(*entry));
    }
    read.end = end();
    KESTNFSDlClose();
    return read;
}

// The flags of an entry without options: ro, root_squash, no_subtree_check.
constexpr const char *kDefaults = "0x405";

}  // namespace

TEST(ExportsReader, ReadsTheFormsPeopleAndProgramsWrite)
{
    kest::test::ScratchDir dir;
    // Covers octal escapes (\040 is a blank), quotes, defaults after a dash, comments behind
    // entries, a continued line, a path without a client, unknown options, a name without a slash
    // and a last line without a newline.
    dir.Write(
        "exports",
        "# exports of the appliance\n"
        "\n"
        "/volume1/my\\040share\t10.0.0.1(rw,sync,no_wdelay,no_root_squash,insecure_locks,sec=sys,"
        "anonuid=1025,anongid=100)\t*(ro,async,insecure,root_squash,anonuid=1024,anongid=100)\n"
        "\"/volume1/quoted name\" -rw,all_squash host1 host2(ro)   # two clients\n"
        "/volume1/long   10.0.0.0/8(rw,nohide) \\\n"
        "   @netgroup\n"
        "/volume1/alone\n"
        "/volume1/opts *(crossmnt,fsid=3,mp=/volume1,refer=/x@h,sec=krb5p:bogus:krb5:krb5p,squash_uids=5-9,"
        "no_acl,future_option,future_key=1)\n"
        "/volume1/uuid *(fsid=6a1f-44,replicas=/a@h1:/b@h2,mountpoint)\n"
        "GUID|2\t*(rw)");
    Read read = ReadThrough(dir / "exports");
    EXPECT_EQ(read.end, 0);
    EXPECT_EQ(
        read.entries,
        (std::vector<std::string>{
            "/volume1/my share|10.0.0.1|0xc00|1025|100|sys",
            "/volume1/my share|*|0x417|1024|100",
            "/volume1/quoted name|host1|0x40c|65534|65534",
            "/volume1/quoted name|host2|0x40d|65534|65534",
            "/volume1/long|10.0.0.0/8|0x604|65534|65534",
            std::string("/volume1/long|@netgroup|") + kDefaults + "|65534|65534",
            std::string("/volume1/alone|*|") + kDefaults + "|65534|65534",
            "/volume1/opts|*|0xe405|65534|65534|krb5p:krb5|fsid=3|mp=/volume1|loc1=/x@h|uids=5-9",
            std::string("/volume1/uuid|*|") + kDefaults +
                "|65534|65534|uuid=6a1f-44|mp=|loc2=/a@h1:/b@h2",
            "GUID|2|*|0x404|65534|65534",
        }));
}

TEST(ExportsReader, AFileItCannotTakeApartReportsSoAtTheEnd)
{
    kest::test::ScratchDir dir;
    const struct {
        const char *what;
        std::string line;
    } cases[] = {
        {"an open quote", "\"/volume1/a *(rw)"},
        {"an open parenthesis", "/volume1/a *(rw"},
        {"text after the options", "/volume1/a *(rw)x"},
        {"two option lists", "/volume1/a *(rw)(ro)"},
        {"no client before the options", "/volume1/a (rw)"},
        {"defaults after a client", "/volume1/a *(rw) -ro"},
        {"a bad number", "/volume1/a *(anonuid=1x)"},
        {"a bad range", "/volume1/a *(squash_uids=a-b)"},
        {"a NUL in the path", "/volume1/\\000a *(rw)"},
        {"a path too long", "/volume1/" + std::string(1100, 'p') + " *(rw)"},
        {"a client too long", "/volume1/a " + std::string(1100, 'h') + "(rw)"},
        {"a quoted client with a blank", "/volume1/a \"h h\"(rw)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The good line in front shows that a failure does not take back entries already given:
        // each case ends with -1 and exactly one entry.
        dir.Write("exports", "/volume1/before *(rw)\n" + c.line + "\n");
        Read read = ReadThrough(dir / "exports");
        EXPECT_EQ(read.end, -1);
        EXPECT_EQ(read.entries.size(), 1u) << "what came before it is still given";
    }
    Read missing = ReadThrough(dir / "missing");
    EXPECT_EQ(missing.end, 0) << "a missing file has no entries";
    EXPECT_TRUE(missing.entries.empty());
    // A directory is there but cannot be read as a file, so it fails where a missing file counts
    // as empty.
    Read folder = ReadThrough(dir.Path());
    EXPECT_EQ(folder.end, -1);
}

// The reader takes the file a line at a time as entries are asked for and
// keeps what it made of a client's options for the next client that has
// the same: neither may show.
TEST(ExportsReader, EachEntryReadsAsIfItWereTheFilesOnly)
{
    kest::test::ScratchDir dir;
    // The same client options come back under different line defaults. In the second line ro is
    // overridden by rw, but anongid=9 holds, so h1 and h2 get 7 and 9; h3 on the next line must be
    // back at 65534, and h4 must have nothing of h3's options.
    dir.Write("exports",
              "/volume1/a-much-longer-path-than-the-next\t*(rw,anonuid=7,sec=krb5)\n"
              "/volume1/b -ro,anongid=9 h1(rw,anonuid=7,sec=krb5) h2(rw,anonuid=7,sec=krb5)\n"
              "/volume1/c\th3(rw,anonuid=7,sec=krb5)\th4(sync)\n"
              "/volume1/d\th5(anonuid=bad)\n");
    const std::vector<std::string> expected = {
        "/volume1/a-much-longer-path-than-the-next|*|0x404|7|65534|krb5",
        "/volume1/b|h1|0x404|7|9|krb5",
        "/volume1/b|h2|0x404|7|9|krb5",
        "/volume1/c|h3|0x404|7|65534|krb5",
        std::string("/volume1/c|h4|") + kDefaults + "|65534|65534",
    };
    Read read = ReadThrough(dir / "exports");
    EXPECT_EQ(read.entries, expected);
    EXPECT_EQ(read.end, -1);

    // Calls the functions directly, as the texts made by ReadThrough cannot show the bytes behind
    // a string's end.
    KESTNFSExportentSet((dir / "exports").c_str(), "r");
    KEST_NFS_EXPORTENT *first = KESTNFSExportentGet(0, 1);
    ASSERT_NE(first, nullptr);
    KEST_NFS_EXPORTENT *second = KESTNFSExportentGet(0, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_STREQ(second->szPath, "/volume1/b");
    // Takes the rest of the array from the NUL of the path on. The first path is longer, so a
    // plain string copy over it would leave some of its letters there.
    const std::string tail(second->szPath + strlen(second->szPath),
                           sizeof second->szPath - strlen(second->szPath));
    EXPECT_EQ(tail, std::string(tail.size(), '\0'))
        << "nothing of the longer path before it is left";
    // Two of the five good entries were taken, so the bad last line has not been asked for; the
    // end call has to look at the rest of the file to report it.
    EXPECT_EQ(KESTNFSExportentEnd(), -1) << "the line that does not parse fails the file unread";
}
