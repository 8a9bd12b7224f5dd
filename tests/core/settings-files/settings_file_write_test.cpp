// The settings-file writers: keys, lines and sections set, added and removed,
// what they refuse, and a failed write leaving the file as it was.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "support/harness/container_view.h"
#include "support/harness/sanitizers.h"
#include "support/harness/scratch_dir.h"

using kest::test::Hash;
using kest::test::Pairs;
using Pairs_t = std::map<std::string, std::string>;

namespace {

// Lets a test see whether a writer swapped the file for a new one: the same number before and
// after means it did not. A path that cannot be examined gives 0.
ino_t Inode(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Fixture for the writers. On top of the scratch folder it checks after each test which names are
// left in it, so a test that makes other files must call them "keep..." or remove them itself.
class FileWrite : public testing::Test {
protected:
    std::string Path(const std::string &name) const { return scratch_ / name; }
    std::string File(const std::string &content)
    {
        scratch_.Write("f", content);
        return Path("f");
    }
    // Every writer leaves only the file itself behind, temporaries never.
    void TearDown() override
    {
        // Runs before scratch_ is destroyed, so the folder is still there to be listed.
        for (const std::string &name : scratch_.Names()) {
            // rfind with position 0 can only match at the start, which makes it a test for the
            // prefix "keep".
            EXPECT_TRUE(name == "f" || name.rfind("keep", 0) == 0) << "left behind: " << name;
        }
    }

    kest::test::ScratchDir scratch_;
};

}  // namespace

// The first line with the key takes the new value and later ones are dropped, across sections too:
// in "[s] a=1 [t] a=2" the a under [t] goes. The key text is written back as it stood, blanks and
// quotes included. A bare "foo" counts as the key, a comment does not, and an absent key is
// appended. Percent signs in a value are plain text.
TEST_F(FileWrite, SetKeyValueCases)
{
    struct Case {
        const char *before;
        const char *key;
        const char *value;
        // Null stands for the plain layout, key=value and a newline.
        const char *format;
        const char *after;
    } cases[] = {
        {"a=1\nb=2\na=3\n", "a", "9", nullptr, "a=9\nb=2\n"},
        {" a =1\n", "a", "9", nullptr, " a =9\n"},
        {"\"a\"=\"1\"\n", "a", "9", "%s=\"%s\"\n", "\"a\"=\"9\"\n"},
        {"a=1", "b", "2", nullptr, "a=1\nb=2\n"},
        {"a=1\n", "b", "2", nullptr, "a=1\nb=2\n"},
        {"", "b", "2", nullptr, "b=2\n"},
        {"foo\n", "foo", "bar", nullptr, "foo=bar\n"},
        {"foo", "foo", "bar", nullptr, "foo=bar\n"},
        // The whole line end goes, CR included.
        {"foo\r\nb=2\r\n", "foo", "bar", nullptr, "foo=bar\nb=2\r\n"},
        {"foo\r", "foo", "bar", nullptr, "foo=bar\n"},
        {"a=1\r\n", "a", "9", nullptr, "a=9\n"},
        {"#a=1\n;a=2\n", "a", "3", nullptr, "#a=1\n;a=2\na=3\n"},
        {"[s]\na=1\n[t]\na=2\n", "a", "3", nullptr, "[s]\na=3\n[t]\n"},
        {"a=1\n", "a", "50% \"odd\" %s", "\t%s=%s\n", "\ta=50% \"odd\" %s\n"},
        {"a=1\n", "a", "", nullptr, "a=\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + c.key);
        std::string file = File(c.before);
        EXPECT_EQ(QLIBCFileSetKeyValue(file.c_str(), c.key, c.value, c.format), 1);
        EXPECT_EQ(scratch_.Read("f"), c.after);
    }
}

// A file made by this writer follows the umask: 0666 without the bits of 027 is 0640.
// QLIBCFileSetKeys behaves differently, as its own test shows.
TEST_F(FileWrite, SetKeyValueCreatesAMissingFile)
{
    mode_t old = umask(027);
    EXPECT_EQ(QLIBCFileSetKeyValue(Path("f").c_str(), "a", "1", "%s=\"%s\"\n"), 1);
    // The umask belongs to the whole process, so it is put back before anything else is checked.
    umask(old);
    EXPECT_EQ(scratch_.Read("f"), "a=\"1\"\n");
    struct stat st;
    ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// A line break inside a key, value, name or line would write further lines: the value "v\nx=1"
// would add a pair x. The writers refuse CR as well as LF, at the end of the text too.
TEST_F(FileWrite, LineBreaksInKeysAndValuesAreRefused)
{
    const std::string before = "[s]\na=1\n";
    std::string file = File(before);
    Hash badValue({{"k", "v\nx=1"}});
    Hash badKey({{"k\r", "v"}});
    Hash good({{"k", "v"}});
    struct Case {
        const char *what;
        // The calls run while the table is built, in row order and on the same file. The loop only
        // compares the stored results, and one look at the file at the end shows whether any call
        // wrote to it.
        int result;
    } cases[] = {
        {"SetKeyValue key", QLIBCFileSetKeyValue(file.c_str(), "a\nb", "1", nullptr)},
        {"SetKeyValue value", QLIBCFileSetKeyValue(file.c_str(), "a", "1\nb=2", nullptr)},
        {"SetKeyValue CR", QLIBCFileSetKeyValue(file.c_str(), "a", "1\r", nullptr)},
        {"SetKeys value", QLIBCFileSetKeys(file.c_str(), badValue.p, nullptr, nullptr)},
        {"SetKeys key", QLIBCFileSetKeys(file.c_str(), badKey.p, nullptr, nullptr)},
        {"AddSection name", QLIBCFileAddSection(file.c_str(), "t]\n[u", good.p, nullptr)},
        {"AddSection pair", QLIBCFileAddSection(file.c_str(), "t", badValue.p, nullptr)},
        {"SetSection name", QLIBCFileSetSection(file.c_str(), "s", "t\n", good.p, nullptr)},
        {"SetSection pair", QLIBCFileSetSection(file.c_str(), "s", nullptr, badKey.p, nullptr)},
        {"SetSectionValue", QLIBCFileSetSectionValue(file.c_str(), "s", "a", "1\n", "%s=%s\n")},
        {"AddLine LF", QLIBCFileAddLine(file.c_str(), "a=", "b=1\nc=2", 0x200)},
        {"AddLine CR", QLIBCFileAddLine(file.c_str(), nullptr, "b=1\r", 0x200)},
        {"AddLine first", QLIBCFileAddLine(file.c_str(), nullptr, "\n", 0)},
        {"SetLine", QLIBCFileSetLine(file.c_str(), "a=", "a=2\n[t]", 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, -1) << c.what;
    }
    // This is the code of the last call in the table, QLIBCFileSetLine.
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(scratch_.Read("f"), before);
}

// A key that would read back as another key, end the section, or be a
// comment (and so be appended again on every call) is refused before the
// file is touched.
TEST_F(FileWrite, KeysThatReadBackAsSomethingElseAreRefused)
{
    const std::string before = "[s]\na=1\n";
    // The marks "[", "#" and ";" are refused as a first character and "=" at any place, since the
    // reader would cut the key there: "a=b" would read back as a.
    for (const char *key : {"", "a=b", "=", "[t]", "[", "#a", ";a"}) {
        SCOPED_TRACE(std::string("key \"") + key + "\"");
        // The file is written afresh for each key, so a key that slipped through cannot affect the
        // next round.
        std::string file = File(before);
        Hash pairs({{key, "v"}});
        struct Case {
            const char *what;
            int result;
        } cases[] = {
            {"SetKeyValue", QLIBCFileSetKeyValue(file.c_str(), key, "v", nullptr)},
            {"SetSectionValue", QLIBCFileSetSectionValue(file.c_str(), "s", key, "v", "%s=%s\n")},
            {"AddSection", QLIBCFileAddSection(file.c_str(), "t", pairs.p, nullptr)},
            {"SetSection", QLIBCFileSetSection(file.c_str(), "s", nullptr, pairs.p, nullptr)},
            // An empty key in the set hash is passed over, as the one-pass writer always did.
            {"SetKeys",
             *key == '\0' ? -1 : QLIBCFileSetKeys(file.c_str(), pairs.p, nullptr, nullptr)},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, -1) << c.what;
            // With the empty key no QLIBCFileSetKeys call is made and the row just holds -1, so
            // there is no error code to expect from it.
            if (*key != '\0' || std::string(c.what) != "SetKeys") {
                EXPECT_EQ(QLIBCErrGet(), 0x0D00) << c.what;
            }
        }
        EXPECT_EQ(scratch_.Read("f"), before);
    }
    // The readers' own shapes stay writable: blanks, quotes, a "[" or "#" inside.
    std::string file = File(before);
    EXPECT_EQ(QLIBCFileSetKeyValue(file.c_str(), "a[1]#x", "v", nullptr), 1);
    // Success is 0 for this writer, while QLIBCFileSetKeyValue answers 1.
    EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), "s", "b c", "2", "%s=%s\n"), 0);
    char value[8];
    // Reading back is the real check: "v" and its terminator give 2, so the key was found under
    // the very name it was written with.
    EXPECT_EQ(QLIBCFileGetKeyValue(file.c_str(), "a[1]#x", value, sizeof value, 0), 2);
    EXPECT_EQ(QLIBCFileGetSectionValue(file.c_str(), "s", "b c", value, sizeof value), 0);
    EXPECT_STREQ(value, "2");
}

// A pair set in by blanks whose key begins with "[" or a comment mark is kept
// as it stands: written back, it would end the section or become a comment.
TEST_F(FileWrite, SectionValueKeepsPairsItCannotWriteBack)
{
    std::string file = File("[s]\na=1\n [x=1\n\t#y=2\n[t]\nb=2\n");
    EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), "s", "a", "9", "%s=%s\n"), 0);
    EXPECT_EQ(scratch_.Read("f"), "[s]\na=9\n [x=1\n\t#y=2\n[t]\nb=2\n");
}

// Formats are applied to exactly a key and a value: another conversion would
// read or write an argument that is not there.
TEST_F(FileWrite, FormatsWithOtherConversionsAreRefused)
{
    const std::string before = "[s]\na=1\n";
    for (const char *format : {"%s=%s\n%n", "%s=%s\n%s", "%s=%p\n", "%d=%s\n", "%s=%s %*d\n"}) {
        SCOPED_TRACE(format);
        std::string file = File(before);
        Hash pairs({{"k", "v"}});
        struct Case {
            const char *what;
            int result;
        } cases[] = {
            {"SetKeyValue", QLIBCFileSetKeyValue(file.c_str(), "a", "2", format)},
            {"SetKeys", QLIBCFileSetKeys(file.c_str(), pairs.p, nullptr, format)},
            {"AddSection", QLIBCFileAddSection(file.c_str(), "t", pairs.p, format)},
            {"SetSection", QLIBCFileSetSection(file.c_str(), "s", nullptr, pairs.p, format)},
            {"SetSectionValue", QLIBCFileSetSectionValue(file.c_str(), "s", "a", "2", format)},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, -1) << c.what;
            // The writers report a refused format as 0x0D00, like other bad arguments, although
            // QLIBIFileCheckFormat on its own sets 0x4000.
            EXPECT_EQ(QLIBCErrGet(), 0x0D00) << c.what;
        }
        EXPECT_EQ(scratch_.Read("f"), before);
    }
    // The key writers take any layout of the two texts; only the section
    // writers need a key line.
    std::string file = File("a 1\n");
    EXPECT_EQ(QLIBCFileSetKeyValue(file.c_str(), "b", "2", "%s %s\n"), 1);
    EXPECT_EQ(scratch_.Read("f"), "a 1\nb 2\n");
}

namespace {

// While it lives, no file of this process may grow past `bytes`: a write
// beyond is cut short, as on a volume that fills up.
class FileSizeLimit {
public:
    // Lowers the soft limit only and keeps the hard one, because a process without privileges may
    // raise its soft limit again no further than the hard limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error instead, so this has to come before the limit is set.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The old limit returns before the old signal handling, so at no time does the low limit
        // apply with the deadly default in place.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit a second time, perhaps while another guard is still in use.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit saved_ = {};
    sighandler_t previous_ = SIG_DFL;
};

}  // namespace

// An append cut short is taken back: a piece of a line left at the end would
// join the next line appended (a cut "[se" ends the last section for every
// reader), and a file the append created goes again.
TEST_F(FileWrite, AFailedAppendLeavesTheFileAsItWas)
{
    Hash pairs({{"password", "secret"}});
    struct Case {
        const char *what;
        // A std::function rather than a plain function pointer, because the AddSection lambda
        // captures pairs.
        std::function<int(const std::string &)> append;
        const char *appended;  // after "a=1\n"
    } cases[] = {
        {"AddLine",
         [](const std::string &f) {
             return QLIBCFileAddLine(f.c_str(), nullptr, "password=secret", 0x200);
         },
         "password=secret\n"},
        {"AddSection",
         [&](const std::string &f) {
             return QLIBCFileAddSection(f.c_str(), "section", pairs.p, nullptr);
         },
         "[section]\npassword=secret\n"},
        {"ErrorLogSet",
         [](const std::string &f) { return QLIBCErrorLogSet(f.c_str(), "password=secret"); },
         "password=secret\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = File("a=1\n");
        {
            // The file already has 4 bytes, so 3 more fit: "pas" of the line or "[se" of the
            // header is written before the limit cuts it. The braces end the limit before the file
            // is read back and the append is repeated.
            FileSizeLimit limit(7);
            EXPECT_EQ(c.append(file), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
        }
        EXPECT_EQ(scratch_.Read("f"), "a=1\n");
        // The same append must work once there is room, which shows the failed one left nothing in
        // its way. QLIBCErrorLogSet reports success as 0, the other two as 1.
        EXPECT_EQ(c.append(file), c.what == std::string("ErrorLogSet") ? 0 : 1);
        EXPECT_EQ(scratch_.Read("f"), std::string("a=1\n") + c.appended);

        // With the file gone, the next append has to create it, which is the case where taking
        // back means removing the file.
        unlink(file.c_str());
        {
            FileSizeLimit limit(3);
            EXPECT_EQ(c.append(file), -1);
        }
        EXPECT_EQ(access(file.c_str(), F_OK), -1) << "a file the failed append made stays";
    }
}

// "f" is not written in this test. Removing a key and setting or removing a section need an
// existing file and give 0x0900, whereas setting keys, adding or setting a line and adding a
// section create the file, as other tests here show.
TEST_F(FileWrite, WriterArgumentsAndMissingFiles)
{
    Hash hash({{"k", "v"}});
    EXPECT_EQ(QLIBCFileSetKeyValue(nullptr, "a", "1", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    // A hash of keys to remove does not make up for a null set hash.
    EXPECT_EQ(QLIBCFileSetKeys(Path("f").c_str(), nullptr, hash.p, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCFileAddLine(Path("f").c_str(), nullptr, "x", -1), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCFileRemoveKey(Path("f").c_str(), "a"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_EQ(QLIBCFileSetSection(Path("f").c_str(), "s", nullptr, hash.p, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    EXPECT_EQ(QLIBCFileRemoveSection(Path("f").c_str(), "s"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    // A directory is never replaced by a file.
    ASSERT_EQ(mkdir(Path("keepdir").c_str(), 0755), 0);
    EXPECT_EQ(QLIBCFileSetKeyValue(Path("keepdir").c_str(), "a", "1", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);
    struct stat st;
    ASSERT_EQ(stat(Path("keepdir").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// All lines with the key go, whatever their blanks and even without "=": "a=1", " a = 3" and "a"
// make 3. The comment "#a=4" stays.
TEST_F(FileWrite, RemoveKey)
{
    std::string file = File("a=1\nb=2\n a = 3\n#a=4\na\n");
    EXPECT_EQ(QLIBCFileRemoveKey(file.c_str(), "a"), 3);
    EXPECT_EQ(scratch_.Read("f"), "b=2\n#a=4\n");

    ino_t inode = Inode(file);
    EXPECT_EQ(QLIBCFileRemoveKey(file.c_str(), "a"), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    // With nothing to remove, the file is not replaced by an equal copy: it keeps its inode.
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(scratch_.Read("f"), "b=2\n#a=4\n");
}

// The result counts changes: a replaced, b removed and c appended make 3. An entry of the remove
// hash is good for one line, so "b=5" stays, where QLIBCFileRemoveKey would take both.
TEST_F(FileWrite, SetKeysInOnePass)
{
    std::string file = File("a=0\nb=0\nb=5\n");
    Hash set({{"a", "1"}, {"c", "3"}});
    Hash remove({{"b", ""}});
    EXPECT_EQ(QLIBCFileSetKeys(file.c_str(), set.p, remove.p, nullptr), 3);
    EXPECT_EQ(scratch_.Read("f"), "a=1\nb=5\nc=3\n");
    // The call takes entries out of the caller's hashes as lines match them; c was appended at the
    // end and is still there. A hash that has been through this call is no longer the full set, so
    // the cases below build new ones.
    EXPECT_EQ(Pairs(set.p), (Pairs_t{{"c", "3"}}));
    EXPECT_EQ(Pairs(remove.p), Pairs_t{});

    // Whole-line trimming: comments may be indented; the key is the trimmed text.
    file = File("  # a=0\n\n  a = 0  \n\"b=0\"\nx\n");
    Hash set2({{"a", "1"}, {"b", "2"}, {"x", "y"}});
    // Three lines are replaced: the blanks around "a = 0" and the quotes around the whole of "b=0"
    // are trimmed off before the key is compared, and a bare "x" counts as the key x.
    EXPECT_EQ(QLIBCFileSetKeys(file.c_str(), set2.p, nullptr, "%s=\"%s\"\n"), 3);
    EXPECT_EQ(scratch_.Read("f"), "  # a=0\n\na=\"1\"\nb=\"2\"\nx=\"y\"\n");

    // A key in both hashes is removed where it stood and appended anew.
    file = File("k=old\nz=1\n");
    Hash set3({{"k", "new"}});
    Hash remove3({{"k", ""}});
    // One removal and one append make 2.
    EXPECT_EQ(QLIBCFileSetKeys(file.c_str(), set3.p, remove3.p, nullptr), 2);
    EXPECT_EQ(scratch_.Read("f"), "z=1\nk=new\n");
}

// Unlike a file made by QLIBCFileSetKeyValue, this one has a fixed mode: under umask 077 a plain
// creation would give 0600, but 0644 is expected. The owner is the real user and group, not the
// effective ones.
TEST_F(FileWrite, SetKeysCreatesAMissingFile)
{
    Hash set({{"a", "1"}});
    mode_t old = umask(077);
    EXPECT_EQ(QLIBCFileSetKeys(Path("f").c_str(), set.p, nullptr, nullptr), 1);
    umask(old);
    EXPECT_EQ(scratch_.Read("f"), "a=1\n");
    struct stat st;
    ASSERT_EQ(stat(Path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_gid, getgid());
}

// With a pattern, 0x200 puts the line after the match and its absence before it; without a pattern
// they mean the end and the top of the file. 0x1 takes the last match and 0x2 wants the pattern at
// the line start. A last line without a newline gets one first, so the added text does not join
// it.
TEST_F(FileWrite, AddLineCases)
{
    struct Case {
        const char *before;
        const char *pattern;
        int flags;
        int result;
        const char *after;
    } cases[] = {
        {"a\nb\nc\n", "b", 0x200, 1, "a\nb\nX\nc\n"},
        {"a\nb\nc\n", "b", 0, 1, "a\nX\nb\nc\n"},
        {"a\nb\na\n", "a", 0x1, 1, "a\nb\nX\na\n"},
        {"a\nb\na\n", "a", 0x1 | 0x200, 1, "a\nb\na\nX\n"},
        {"a\nb\nc", "c", 0x200, 1, "a\nb\nc\nX\n"},
        {"a\nb\nc\n", "z", 0, 0, "a\nb\nc\n"},
        {"#b\nb\n", "b", 0x2, 1, "#b\nX\nb\n"},
        {"a\nb\n", nullptr, 0, 1, "X\na\nb\n"},
        {"a\nb\n", nullptr, 0x200, 1, "a\nb\nX\n"},
        {"a\nb", nullptr, 0x200, 1, "a\nb\nX\n"},
        {"", nullptr, 0x200, 1, "X\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + (c.pattern ? c.pattern : "(none)") + " / " +
                     std::to_string(c.flags));
        std::string file = File(c.before);
        EXPECT_EQ(QLIBCFileAddLine(file.c_str(), c.pattern, "X", c.flags), c.result);
        EXPECT_EQ(scratch_.Read("f"), c.after);
    }
    // With no file yet, the line is written although the pattern "z" matches nothing. In an
    // existing file the same miss gives 0 and changes nothing.
    EXPECT_EQ(QLIBCFileAddLine(Path("new").c_str(), "z", "X", 0), 1);
    EXPECT_EQ(scratch_.Read("new"), "X\n");
    // The next call needs the file to be absent again, and TearDown would object to the name
    // "new".
    unlink(Path("new").c_str());
    EXPECT_EQ(QLIBCFileAddLine(Path("new").c_str(), nullptr, "X", 0x200), 1);
    EXPECT_EQ(scratch_.Read("new"), "X\n");
    unlink(Path("new").c_str());
}

// One line is changed, the first match or with 0x1 the last; other matches stay, unlike with
// QLIBCFileSetKeyValue. A null line deletes the match.
TEST_F(FileWrite, SetLineCases)
{
    struct Case {
        const char *before;
        const char *pattern;
        const char *line;
        int flags;
        int result;
        const char *after;
    } cases[] = {
        {"a=1\nb=2\na=3\n", "a=", "a=9", 0, 1, "a=9\nb=2\na=3\n"},
        {"a=1\nb=2\na=3\n", "a=", "a=9", 0x1, 1, "a=1\nb=2\na=9\n"},
        {"a=1\nb=2\na=3\n", "b=", nullptr, 0, 1, "a=1\na=3\n"},
        {"a=1\nb=2", "b=", "b=3", 0, 1, "a=1\nb=3\n"},
        {"a=1\n", "z", "z", 0, 0, "a=1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " / " + c.pattern);
        std::string file = File(c.before);
        ino_t inode = Inode(file);
        EXPECT_EQ(QLIBCFileSetLine(file.c_str(), c.pattern, c.line, c.flags), c.result);
        EXPECT_EQ(scratch_.Read("f"), c.after);
        if (c.result == 0) {
            EXPECT_EQ(QLIBCErrGet(), 0x2000);
            // A miss must not rewrite the file, so the inode stays the same.
            EXPECT_EQ(Inode(file), inode);
        }
    }
    EXPECT_EQ(QLIBCFileSetLine(Path("keep1").c_str(), "z", "line", 0), 1);
    EXPECT_EQ(scratch_.Read("keep1"), "line\n");
    // With a null line and no file there is nothing to write, yet an empty file is made and the
    // result is 1.
    EXPECT_EQ(QLIBCFileSetLine(Path("keep2").c_str(), "z", nullptr, 0), 1);
    EXPECT_EQ(scratch_.Read("keep2"), "");
}

// An existing section is left alone with result 0: nothing is merged into it, and the second
// call's quoted format does not show in the file. A last line without a newline is ended first, or
// "[t]" would join "a=1".
TEST_F(FileWrite, AddSectionAppendsOnlyANewSection)
{
    Hash hash({{"k", "v"}});
    std::string file = File("[s]\na=1");
    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "t", hash.p, nullptr), 1);
    EXPECT_EQ(scratch_.Read("f"), "[s]\na=1\n[t]\nk=v\n");
    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "t", hash.p, "%s=\"%s\"\n"), 0);
    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "u", hash.p, "%s=\"%s\"\n"), 1);
    EXPECT_EQ(scratch_.Read("f"), "[s]\na=1\n[t]\nk=v\n[u]\nk=\"v\"\n");

    EXPECT_EQ(QLIBCFileAddSection(Path("keep").c_str(), "s", hash.p, nullptr), 1);
    // A file created by this call begins with an empty line before the header.
    EXPECT_EQ(scratch_.Read("keep"), "\n[s]\nk=v\n");

    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "v", hash.p, "%s\n"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(scratch_.Read("f"), "[s]\na=1\n[t]\nk=v\n[u]\nk=\"v\"\n");
}

// Both sections named s are rewritten, and the new header is written plain, without the blanks
// after "[s]  ". The pairs given come right after the header, in place of the old ones.
// File(before) restores the content between steps, while the path in file stays the same.
TEST_F(FileWrite, SetAndRemoveSection)
{
    const std::string before =
        "top=1\n"
        "[s]\n"
        "a=1\n"
        "# keep me\n"
        "#old=1\n"
        "\n"
        "b=2\n"
        "[broken\n"
        "c=3\n"
        "[t]\n"
        "d=4\n"
        "[s]  \n"
        "e=5\n";
    // The same hash serves several calls: the section writers leave it as it is, unlike
    // QLIBCFileSetKeys.
    Hash hash({{"x", "9"}});
    struct Case {
        const char *what;
        std::string after;
    };
    std::string file = File(before);
    EXPECT_EQ(QLIBCFileSetSection(file.c_str(), "s", nullptr, hash.p, nullptr), 1);
    // Comments and lines that are no pair stay (after the new pairs); a line
    // beginning with "[" ends the section even when it is no header.
    EXPECT_EQ(scratch_.Read("f"),
              "top=1\n[s]\nx=9\n# keep me\n#old=1\n\n[broken\nc=3\n[t]\nd=4\n"
              "[s]\nx=9\n");

    File(before);
    // Sets the pairs and renames the header in one call; a null new name, as above, keeps the old
    // one.
    EXPECT_EQ(QLIBCFileSetSection(file.c_str(), "t", "renamed", hash.p, "%s=\"%s\"\n"), 1);
    EXPECT_EQ(scratch_.Read("f"),
              "top=1\n[s]\na=1\n# keep me\n#old=1\n\nb=2\n[broken\nc=3\n"
              "[renamed]\nx=\"9\"\n[s]  \ne=5\n");

    File(before);
    // Only headers and pairs go. The comments of the removed section remain and now follow
    // "top=1".
    EXPECT_EQ(QLIBCFileRemoveSection(file.c_str(), "s"), 1);
    EXPECT_EQ(scratch_.Read("f"), "top=1\n# keep me\n#old=1\n\n[broken\nc=3\n[t]\nd=4\n");

    File(before);
    ino_t inode = Inode(file);
    EXPECT_EQ(QLIBCFileSetSection(file.c_str(), "missing", nullptr, hash.p, nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    // "[broken" has no closing bracket, so it is no header and cannot be removed by name.
    EXPECT_EQ(QLIBCFileRemoveSection(file.c_str(), "broken"), 0);
    EXPECT_EQ(QLIBCErrGet(), 0x2000);
    EXPECT_EQ(Inode(file), inode);
    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "missing", hash.p, nullptr), 1);
    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "missing", hash.p, nullptr), 0);
    EXPECT_EQ(scratch_.Read("f"), before + "[missing]\nx=9\n");

    EXPECT_EQ(QLIBCFileSetSection(file.c_str(), "s", nullptr, hash.p, "%s %s\n"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(QLIBCFileSetSection(file.c_str(), "s", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}

// The reader hands "#note=1" over as a pair of the section, while the line itself is kept in the
// file. The writer must not put it in again from the pairs it read, or the comment would double
// with each call.
TEST_F(FileWrite, SetSectionValue)
{
    std::string file = File("[s]\n#note=1\na=1\n[t]\n#only comments\n");
    EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), "s", "b", "2", "%s=%s\n"), 0);
    EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), "s", "a", "", "%s=%s\n"), 0);
    Hash hash;
    EXPECT_EQ(QLIBCFileGetSection(file.c_str(), "s", &hash.p), 3);
    EXPECT_EQ(Pairs(hash.p), (Pairs_t{{"#note", "1"}, {"a", ""}, {"b", "2"}}));
    std::string content = scratch_.Read("f");
    // The first and the last place found are the same only if the text occurs once.
    EXPECT_EQ(content.find("#note=1"), content.rfind("#note=1")) << "comment doubled:\n" << content;

    ino_t inode = Inode(file);
    // Section t exists but holds no pairs, and it is refused with the same code as a section that
    // is absent.
    for (const char *section : {"t", "missing"}) {
        EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), section, "a", "1", "%s=%s\n"), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x2200) << section;
    }
    // This writer has no default layout; a null format is refused, where the other section writers
    // accept it.
    EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), "s", "a", "1", nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(Inode(file), inode);
}

// The section writers replace the pairs they were given; a line they were
// not given stays: a comment set in by blanks, and with one value set, a
// second section of the same name, which the value's read never saw.
TEST_F(FileWrite, SectionWritersKeepWhatTheyWereNotGiven)
{
    const std::string before =
        "[s]\n"
        "a=1\n"
        "  # b=old\n"
        "\t;c=old\n"
        "[t]\n"
        "d=4\n"
        "[s]\n"
        "e=5\n";
    std::string file = File(before);
    // Only the first section s changes, the one the value was looked up in; "e=5" in the second
    // stays. QLIBCFileSetSection below replaces the pairs of both.
    EXPECT_EQ(QLIBCFileSetSectionValue(file.c_str(), "s", "a", "2", "%s=%s\n"), 0);
    EXPECT_EQ(scratch_.Read("f"), "[s]\na=2\n  # b=old\n\t;c=old\n[t]\nd=4\n[s]\ne=5\n");

    File(before);
    Hash hash({{"x", "9"}});
    EXPECT_EQ(QLIBCFileSetSection(file.c_str(), "s", nullptr, hash.p, nullptr), 1);
    EXPECT_EQ(scratch_.Read("f"), "[s]\nx=9\n  # b=old\n\t;c=old\n[t]\nd=4\n[s]\nx=9\n");

    File(before);
    EXPECT_EQ(QLIBCFileRemoveSection(file.c_str(), "s"), 1);
    EXPECT_EQ(scratch_.Read("f"), "  # b=old\n\t;c=old\n[t]\nd=4\n");
}

namespace {

// Set only in the child's environment. The test finds it there and does the real work instead of
// starting yet another child.
constexpr char kLimitedChild[] = "KEST_TEST_ALLOCATION_LIMIT";

// Runs this very test again in a child process whose allocations above
// 8 MiB fail, as they do on a small appliance. Its exit status.
int RerunWithAllocationLimit()
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    pid_t pid = fork();
    if (pid == 0) {
        // The sanitizer reads its options when a program starts, so they need a fresh exec.
        // Returning null makes a large allocation fail like an ordinary malloc instead of ending
        // the program.
        setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=8", 1);
        setenv(kLimitedChild, "1", 1);
        // The link names the running binary itself, wherever it lies, and the filter limits it to
        // this one test.
        execl("/proc/self/exe", "core_tests", filter.c_str(), static_cast<char *>(nullptr));
        // Reached only if the exec failed. _exit skips the exit handlers and buffered output
        // copied from the parent, and 127 makes the parent's check fail.
        _exit(127);
    }
    // If waitpid stores nothing, -1 remains, which does not read as a normal exit, so the test
    // fails rather than passes.
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// A line longer than the memory at hand makes the line reading fail in a
// way the stream does not flag as an error: that must not read as the end
// of the file, or a writer would replace the file with what came before.
TEST_F(FileWrite, ALineTooLongToHoldFailsTheReadersAndWriters)
{
#ifndef KEST_TEST_ASAN
    GTEST_SKIP() << "the allocation limit is the address sanitizer's";
#endif
    // In the parent the outcome is just the child's exit status; the checks below run in the
    // child, under the limit.
    if (getenv(kLimitedChild) == nullptr) {
        int status = RerunWithAllocationLimit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return;
    }
    // Written in pieces: no allocation here may meet the limit.
    std::string file = File("a=1\n");
    int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string piece(1 << 16, 'x');
    // 256 pieces of 65536 bytes make one line of 16 MiB, twice what a single allocation may take.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    // Ends the long line and puts the key b behind it, where only a reader that got past the long
    // line could find it.
    ASSERT_EQ(write(fd, "\nb=2\n", 5), 5);
    ASSERT_EQ(close(fd), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    char value[8];
    // A 0 here would mean the reader took the failed line for the end of the file and called b
    // absent.
    EXPECT_EQ(QLIBCFileGetKeyValue(file.c_str(), "b", value, sizeof value, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_FAILED);
    EXPECT_EQ(QLIBCFileSetKeyValue(file.c_str(), "c", "3", nullptr), -1);
    EXPECT_EQ(QLIBCFileRemoveKey(file.c_str(), "b"), -1);
    EXPECT_EQ(QLIBCFileSetLine(file.c_str(), "b=2", "b=3", QLIB_FILE_MATCH_LAST), -1);
    EXPECT_EQ(QLIBCFileRemoveSection(file.c_str(), "s"), -1);
    Hash hash({{"x", "9"}});
    // An append is refused as well: whether the section already exists cannot be known until the
    // whole file has been read.
    EXPECT_EQ(QLIBCFileAddSection(file.c_str(), "s", hash.p, nullptr), -1);

    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The same inode and size show that no writer swapped in a shortened file or appended to this
    // one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
}

TEST_F(FileWrite, TempfileAndTouch)
{
    std::string templ = Path("keep.XXXXXX");
    // The name chosen is written over the XXXXXX in the caller's own text, so it must be writable,
    // and afterwards it tells where the file is.
    FILE *temp = QLIBCFileTempfileOpen(&templ[0]);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(templ.find("XXXXXX"), std::string::npos);
    EXPECT_GE(fputs("x", temp), 0);
    fclose(temp);
    // Read takes a name inside the scratch folder, so the folder's path and the slash after it are
    // cut off.
    EXPECT_EQ(scratch_.Read(templ.substr(scratch_.Path().size() + 1)), "x");
    std::string noTemplate = Path("keep.no");
    EXPECT_EQ(QLIBCFileTempfileOpen(&noTemplate[0]), nullptr);
    EXPECT_EQ(QLIBCErrGet(), 0x0900);

    EXPECT_EQ(QLIBCFileTouch(Path("keep.touched").c_str()), 0);
    EXPECT_EQ(scratch_.Read("keep.touched"), "");
    scratch_.Write("f", "content");
    // Touching a file that exists must not empty it.
    EXPECT_EQ(QLIBCFileTouch(Path("f").c_str()), 0);
    EXPECT_EQ(scratch_.Read("f"), "content");
    EXPECT_EQ(QLIBCFileTouch(Path("no/such/dir").c_str()), -1);
    EXPECT_EQ(QLIBCFileTouch(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
}
