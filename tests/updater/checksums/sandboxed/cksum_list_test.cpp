// The checksum list verifier against lists written by the fixture writer,
// on real files, devices, FIFOs and links.

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"
#include "support/updater/cksum_list_writer.h"
#include "support/stand-ins/standin_cksum.h"
#include "updt_cksum_list.h"

using kest::test::CksumListEntry;
using kest::test::CksumListEntryFor;
using kest::test::CksumListLine;
using kest::test::CksumListText;
using kest::test::CksumListTrailer;
using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::StandInCalls;
using kest::test::WriteFile;

namespace {

// Checks three things the updater does with checksums: verifying a list against a directory,
// taking the sample each list line carries, and comparing cksum's output with expected words. The
// list tests share a fixture that fills one directory with known files. A test asks for an entry
// computed from such a file, alters a field or the layout, and Verify writes the text out as the
// list and returns the verifier's result code. The later tests leave the list aside and call the
// sample and output functions directly, on small inputs whose results can be worked out by hand.
const std::string kDir = "/tmp/listed";

// Ten bytes whose sample windows are easy to sum by hand.
const std::string kTen = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);

class CksumList : public testing::Test {
public:
    void SetUp() override
    {
        kest::test::InstallCksumStandIn();
        WriteFile(kDir + "/ten", kTen);
        WriteFile(kDir + "/kernel", std::string(3000, 'k') + "tail");
        WriteFile(kDir + "/sub/ramdisk", "ramdisk contents");
        WriteFile(kDir + "/empty", "");
    }

    // Builds the entry from the file as it is now, so the file must exist first and later changes
    // to it do not reach the entry. A test that needs a known sample passes its window's start,
    // such as 0; the others take whatever sample the entry comes with.
    CksumListEntry Entry(const std::string &name, long long offset = -1)
    {
        return CksumListEntryFor(kDir, name, offset);
    }

    // Puts the list inside the directory it describes, then verifies. Each call supplies its own
    // list, so a test can call this repeatedly without clearing up between calls. The result is 0
    // or one of the KEST_CKSUM_ERR codes.
    int Verify(const std::string &list, int strict)
    {
        WriteFile(kDir + "/checksum.kest", list);
        return KESTCksumVerifyList(kDir.c_str(), strict);
    }
};

struct ListCase {
    const char *what;
    // Takes the fixture because the entries are computed from the files in its directory.
    std::function<std::string(CksumList &)> list;
    int strict0;  // result with strict 0
    int strict1;  // result with strict 1
};

}  // namespace

// A list without a trailer passes with strict 0 and fails with strict 1. A trailer that is present
// has to add up in both modes, and a trailer alone is no valid list in either. Cases that expect
// ok and then bad differ only because they have no trailer.
TEST_F(CksumList, FormatTrailerAndStrictness)
{
    constexpr int ok = 0;
    constexpr int bad = KEST_CKSUM_ERR_MISMATCH;
    auto two = [](CksumList &t) {
        return std::vector<CksumListEntry>{t.Entry("kernel"), t.Entry("sub/ramdisk")};
    };
    const std::vector<ListCase> cases = {
        {"one line, no trailer", [](CksumList &t) { return CksumListLine(t.Entry("kernel")); }, ok,
         bad},
        {"lines and trailer", [&](CksumList &t) { return CksumListText(two(t), true); }, ok, ok},
        {"only a trailer", [](CksumList &) { return CksumListTrailer({}); }, bad, bad},
        {"trailer sums off by one",
         [&](CksumList &t) {
             auto entries = two(t);
             std::string trailer = CksumListTrailer(entries);
             trailer.insert(trailer.size() - 1, "1");  // one digit more on the sample sum
             return CksumListText(entries, false) + trailer;
         },
         bad, bad},
        {"trailer with two sums",
         [&](CksumList &t) {
             auto entries = two(t);
             std::string trailer = CksumListTrailer(entries);
             // Cutting at the last blank removes the third sum together with the newline. The
             // newline is put back so that the number of sums is the only thing wrong.
             return CksumListText(entries, false) + trailer.substr(0, trailer.rfind(' ')) + "\n";
         },
         bad, bad},
        {"trailer spelled with TABs",
         [&](CksumList &t) {
             auto entries = two(t);
             std::string trailer = CksumListTrailer(entries);
             // The usual trailer starts with '#', a TAB, the nine letters of Kestcksum and a
             // blank, which makes 12 characters, so substr(12) starts at the first sum. The
             // respelled start has to be recognised and the sums still compared.
             return CksumListText(entries, false) + "#\t \tKestcksum\t" + trailer.substr(12);
         },
         ok, ok},
        {"last line without newline",
         [&](CksumList &t) {
             std::string text = CksumListText(two(t), false);
             // The missing newline does no harm here: strict 1 rejects this list for its missing
             // trailer, as it does in the first case.
             return text.substr(0, text.size() - 1);
         },
         ok, bad},
        {"only line without newline",
         [](CksumList &t) {
             std::string line = CksumListLine(t.Entry("ten"));
             return line.substr(0, line.size() - 1);
         },
         ok, bad},
        {"bad last line without newline is still checked",
         [](CksumList &t) {
             CksumListEntry wrong = t.Entry("kernel");
             // One more digit makes the CRC wrong whatever it was. The line for ten before it is
             // correct, so a mismatch proves that the unterminated last line was read and not
             // dropped.
             wrong.crc += "0";
             std::string last = CksumListLine(wrong);
             return CksumListLine(t.Entry("ten")) + last.substr(0, last.size() - 1);
         },
         bad, bad},
        {"lines after the trailer are not read",
         [&](CksumList &t) { return CksumListText(two(t), true) + "\n# junk\nnot a line\n"; }, ok,
         ok},
        {"empty line between lines",
         [](CksumList &t) {
             return CksumListLine(t.Entry("kernel")) + "\n" + CksumListLine(t.Entry("ten"));
         },
         bad, bad},
        {"comment line",
         [](CksumList &t) { return "# made by hand\n" + CksumListLine(t.Entry("kernel")); }, bad,
         bad},
        {"blanks and TABs between fields",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("kernel");
             return " \t" + e.crc + "\t\t" + e.size + "  " + e.name + "\t " + e.offset + " " +
                    e.sample + "\n";
         },
         ok, bad},
        {"four fields",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("kernel");
             return e.crc + " " + e.size + " " + e.name + " " + e.offset + "\n";
         },
         bad, bad},
        {"size with a leading zero",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("ten");
             // 010 and 10 are the same number, but the size is compared as text, so the zero alone
             // makes it a mismatch.
             e.size = "010";
             return CksumListLine(e);
         },
         bad, bad},
        {"wrong CRC",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("ten");
             // Chooses a value that differs from the real CRC even if that should happen to be 1.
             e.crc = e.crc == "1" ? "2" : "1";
             return CksumListLine(e);
         },
         bad, bad},
        {"wrong sample",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("ten", 0);
             e.sample = "11";  // 1 + 2 + 3 + 4 is 10
             return CksumListLine(e);
         },
         bad, bad},
        {"empty file", [](CksumList &t) { return CksumListLine(t.Entry("empty")); }, ok, bad},
        {"empty file with another sample",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("empty");
             e.sample = "2766";
             return CksumListLine(e);
         },
         bad, bad},
        {"offset field before the file",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("ten");
             // The offset field holds the window's start plus the file size. The file has 10
             // bytes, so 9 stands for a start of 9 - 10 = -1, which has an error code of its own
             // instead of counting as a mismatch.
             e.offset = "9";
             return CksumListLine(e);
         },
         KEST_CKSUM_ERR_NEGATIVE_OFFSET, KEST_CKSUM_ERR_NEGATIVE_OFFSET},
        {"listed file missing",
         [](CksumList &t) {
             CksumListEntry e = t.Entry("ten");
             e.name = "gone";
             return CksumListLine(e);
         },
         KEST_CKSUM_ERR_LSTAT, KEST_CKSUM_ERR_LSTAT},
    };
    for (const ListCase &c : cases) {
        // Built once per case, so that both modes judge exactly the same text.
        std::string list = c.list(*this);
        EXPECT_EQ(Verify(list, 0), c.strict0) << c.what << "\n" << list;
        EXPECT_EQ(Verify(list, 1), c.strict1) << c.what << "\n" << list;
    }
}

// A null or empty directory name is refused with its own code, distinct from a directory that
// holds no list.
TEST_F(CksumList, VerifyNeedsADirectoryAndAList)
{
    EXPECT_EQ(KESTCksumVerify(nullptr), KEST_CKSUM_ERR_NO_DIRECTORY);
    EXPECT_EQ(KESTCksumVerify(""), KEST_CKSUM_ERR_NO_DIRECTORY);
    // Has to run before the list is written below, because SetUp creates the directory without
    // one.
    EXPECT_EQ(KESTCksumVerify(kDir.c_str()), KEST_CKSUM_ERR_OPEN);
    WriteFile(kDir + "/checksum.kest", CksumListLine(Entry("ten")));
    // This list has no trailer, so a result of 0 shows that KESTCksumVerify does not insist on
    // one.
    EXPECT_EQ(KESTCksumVerify(kDir.c_str()), 0);
}

// Entries for things that are not regular files have to verify under strict 1 as well, trailer
// included. Reading them would make no sense: an ordinary open of a FIFO for reading waits until a
// writer comes.
TEST_F(CksumList, LinksDevicesAndFifosHaveFixedSums)
{
    ASSERT_EQ(symlink("sub/ramdisk", (kDir + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((kDir + "/fifo").c_str(), 0600), 0);
    // Creating device nodes needs root's rights on Linux, so this test cannot run as an ordinary
    // user.
    ASSERT_EQ(mknod((kDir + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(mknod((kDir + "/disk").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
    std::vector<CksumListEntry> entries;
    for (const char *name : {"link", "fifo", "null", "disk"}) {
        entries.push_back(Entry(name));
    }
    EXPECT_EQ(Verify(CksumListText(entries, true), 1), 0) << CksumListText(entries, true);

    // A FIFO matches only its own fixed sample and a zero size.
    CksumListEntry fifo = Entry("fifo");
    // Each pair has just one wrong field, first the sample and then the size, so each check is
    // seen to fail by itself.
    for (auto [size, sample] : {std::pair{"0", "1825"}, {"1", "1824"}}) {
        fifo.size = size;
        fifo.sample = sample;
        EXPECT_EQ(Verify(CksumListLine(fifo), 0), KEST_CKSUM_ERR_MISMATCH) << size << " " << sample;
    }
    // A link is summed by its target's length, not the target's contents.
    CksumListEntry link = Entry("link");
    // The length meant is that of the path stored in the link, 11 for sub/ramdisk. An entry made
    // before the change therefore still matches.
    WriteFile(kDir + "/sub/ramdisk", "changed contents");
    EXPECT_EQ(Verify(CksumListLine(link), 0), 0);
}

// Apart from \"..\", each of these names leads to a file with the very bytes the entry was made
// from. CRC, size and sample would all match, so only the check of the name can cause the
// mismatch.
TEST_F(CksumList, NamesOutsideTheDirectoryAreMismatches)
{
    std::string control = "ten\x01";
    WriteFile(kDir + "/" + control, kTen);
    CksumListEntry e = Entry("ten");
    // Counted after the entry is made, so that the comparison at the end covers the verifications
    // alone. An unchanged count means the names were refused before cksum was started.
    size_t calls = StandInCalls().size();
    for (const std::string &name : {kDir + "/ten", std::string("../listed/ten"),
                                    std::string("sub/../ten"), std::string(".."), control}) {
        e.name = name;
        EXPECT_EQ(Verify(CksumListLine(e), 0), KEST_CKSUM_ERR_MISMATCH) << name;
    }
    EXPECT_EQ(StandInCalls().size(), calls);
}

TEST_F(CksumList, ANameFromTheListRunsNoCommand)
{
    // Blanks separate the fields of a list line, so the names use ${IFS}, which a shell would
    // expand to a blank. Each name would create a file called pwned if a shell ever parsed it.
    const std::string names[] = {"ten;touch${IFS}pwned", "`touch${IFS}pwned`",
                                 "$(touch${IFS}pwned)", "ten>pwned"};
    std::vector<CksumListEntry> entries;
    for (const std::string &name : names) {
        WriteFile(kDir + "/" + name, kTen);
        entries.push_back(Entry(name));
    }
    std::vector<std::string> before = StandInCalls();
    // A relative pwned would be created in the working directory. Moving here makes the place to
    // look known; the root directory is checked as well.
    ASSERT_EQ(chdir(kDir.c_str()), 0);

    EXPECT_EQ(Verify(CksumListText(entries, true), 1), 0);

    EXPECT_FALSE(Exists(kDir + "/pwned"));
    EXPECT_FALSE(Exists("/pwned"));
    std::vector<std::string> calls = StandInCalls();
    // One cksum run per entry, in list order, each with the name unchanged in its path.
    ASSERT_EQ(calls.size(), before.size() + 4);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[before.size() + i], "/usr/bin/cksum -o 3 " + kDir + "/" + names[i]);
    }
}

TEST_F(CksumList, OutputIsNotWrittenThroughALink)
{
    // Whoever may write /tmp may have put either in its place.
    const struct {
        const char *kind;
        // symlink and link have the same signature, so one table can drive both kinds.
        int (*make)(const char *target, const char *name);
    } cases[] = {
        {"symbolic", symlink},
        {"hard", link},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // Both calls fail if the name already exists, and the first round leaves the verifier's
        // own output there, so the name has to be freed each time.
        kest::test::ClearName(KEST_CKSUM_OUTPUT);
        WriteFile("/tmp/victim", "keep me");
        ASSERT_EQ(c.make("/tmp/victim", KEST_CKSUM_OUTPUT), 0);
        const CksumListEntry ten = Entry("ten");
        EXPECT_EQ(Verify(CksumListLine(ten), 0), 0);
        EXPECT_EQ(ReadFile("/tmp/victim"), "keep me");
        // The sum went to a file of the verifier's own that took the name.
        EXPECT_TRUE(kest::test::RootsOwnFileAt(KEST_CKSUM_OUTPUT));
        // rfind with position 0 only looks at the start of the text, so this asks whether the
        // output begins with the CRC and the size.
        EXPECT_EQ(ReadFile(KEST_CKSUM_OUTPUT).rfind(ten.crc + " " + ten.size + " ", 0), 0u);
    }
    // The link is left aside under a name of its own; a second name of
    // root's file only loses that name.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "shared_install.cpp:%d [" KEST_CKSUM_OUTPUT
        "] is not root's own file (owner 0, mode 0777): put aside as [" KEST_CKSUM_OUTPUT ".%s]"));
    EXPECT_EQ(kest::test::RootLeftovers(KEST_CKSUM_OUTPUT), std::vector<std::string>{});
}

// A non-negative offset goes in as start plus file size and comes back as the start actually used.
// For ten, 16 gives 16 - 10 = 6, and the window of four bytes from 6 just fits. In a file shorter
// than four bytes the start becomes 0 and the whole file is summed.
TEST(CksumSample, FollowsTheSamplingRule)
{
    WriteFile(kDir + "/ten", kTen);
    WriteFile(kDir + "/three", "\x10\x20\x30");
    ASSERT_EQ(symlink("abcdef", (kDir + "/link").c_str()), 0);
    struct Case {
        const char *name;
        long long offsetIn;
        int rc;
        long long offset;
        int sample;
        int size;
    };
    const Case cases[] = {
        {"ten", 10, 0, 0, 1 + 2 + 3 + 4, 10},
        {"ten", 16, 0, 6, 7 + 8 + 9 + 10, 10},
        {"ten", 17, 0, 3, 4 + 5 + 6 + 7, 10},  // 7 + 4 passes the end: back by four
        {"ten", 9, KEST_CKSUM_ERR_NEGATIVE_OFFSET, 9, -1, -1},
        {"three", 4, 0, 0, 0x10 + 0x20 + 0x30, 3},  // shorter than a window
        {"link", 8, 0, 2, 2, 6},                    // the offset is the sample
        {"missing", 0, KEST_CKSUM_ERR_LSTAT, 0, -1, -1},
    };
    for (const Case &c : cases) {
        long long offset = c.offsetIn;
        // Starting at -1 shows that a failed call leaves sample and size untouched; the offset too
        // is expected back as it went in.
        int sample = -1;
        int size = -1;
        std::string path = kDir + "/" + c.name;
        EXPECT_EQ(KESTCksumSampleGet(path.c_str(), &offset, &sample, &size), c.rc)
            << c.name << " " << c.offsetIn;
        EXPECT_EQ(offset, c.offset) << c.name << " " << c.offsetIn;
        EXPECT_EQ(sample, c.sample) << c.name << " " << c.offsetIn;
        EXPECT_EQ(size, c.size) << c.name << " " << c.offsetIn;
    }
}

// An offset of -1 asks the function to choose the window. The choice varies, hence the twenty
// rounds, but it has to lie between 0 and 6, since 10 - 4 = 6 is the last start with four bytes
// left.
TEST(CksumSample, ARandomOffsetComesBackTheSame)
{
    WriteFile(kDir + "/ten", kTen);
    std::string path = kDir + "/ten";
    for (int round = 0; round < 20; ++round) {
        long long offset = -1;
        int sample = 0;
        int size = 0;
        ASSERT_EQ(KESTCksumSampleGet(path.c_str(), &offset, &sample, &size), 0);
        ASSERT_GE(offset, 0);
        ASSERT_LE(offset, 6);
        // Recorded the way a list does it, start plus size: a start of 6 becomes 16, and reading
        // it back must give 6 and the same sample.
        long long recorded = offset + size;
        int again = 0;
        ASSERT_EQ(KESTCksumSampleGet(path.c_str(), &recorded, &again, &size), 0);
        EXPECT_EQ(recorded, offset);
        EXPECT_EQ(again, sample);
    }
}

// Blanks and TABs before and between the words are skipped, but a newline ends the search, so an
// empty first line is a mismatch even if the right words follow.
TEST(CksumOutput, ComparesTheFirstTwoWordsAsText)
{
    struct Case {
        const char *output;
        const char *crc;
        const char *size;
        int rc;
    };
    const Case cases[] = {
        {"4038 10 /tmp/listed/ten\n", "4038", "10", 0},
        {"\t 4038\t10\n", "4038", "10", 0},
        {"4038 10 /tmp/listed/ten\n", "4038", "010", KEST_CKSUM_ERR_MISMATCH},
        {"4038 10 /tmp/listed/ten\n", "4039", "10", KEST_CKSUM_ERR_MISMATCH},
        {"4038\n", "4038", "10", KEST_CKSUM_ERR_MISMATCH},
        {"\n4038 10\n", "4038", "10", KEST_CKSUM_ERR_MISMATCH},
        {"", "4038", "10", KEST_CKSUM_ERR_MISMATCH},
    };
    for (const Case &c : cases) {
        WriteFile(KEST_CKSUM_OUTPUT, c.output);
        EXPECT_EQ(KESTCksumOutputCheck(c.crc, c.size), c.rc) << c.output;
    }
    // A missing output file is reported as a failed open, while the empty file in the table is a
    // mismatch.
    unlink(KEST_CKSUM_OUTPUT);
    EXPECT_EQ(KESTCksumOutputCheck("4038", "10"), KEST_CKSUM_ERR_OPEN);
}
