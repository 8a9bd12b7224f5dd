// Extended-attribute stream files: the layout written, attributes replaced
// and added, the resource fork behind them, the record lock between
// processes, and files whose header lies about them.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kest_eas.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"

namespace {

// Checks the stream files that hold extended attributes, down to their bytes, on two kinds of
// volume. The fixture keeps one descriptor open for the length of a test; its helpers take a
// handle with the lock they need, write or list attributes through it and close it again, so that
// a test can compare the file between calls. Big-endian builders make the expected images, and
// patches at fixed offsets turn a good file into one that contradicts itself. Lock conflicts are
// tried from a child process, because record locks held by one process never conflict with each
// other.
std::string Be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
std::string Be16(uint16_t v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A stream image with the given table and values behind an empty Finder info.
std::string Image(uint16_t count, const std::string &table, const std::string &values)
{
    // The fixed header takes 120 bytes, so the table starts there and the values follow it
    // directly. A table of 16 bytes and 3 bytes of values give a data start of 136 and a total of
    // 139.
    uint32_t dataStart = 120 + static_cast<uint32_t>(table.size());
    uint32_t total = dataStart + static_cast<uint32_t>(values.size());
    // By offset: descriptor count at 24, Finder info descriptor at 26, fork descriptor at 38,
    // Finder info at 50, "ATTR" at 84, total size at 92, start and length of the values at 96 and
    // 100, attribute count at 118. The tests patch at these numbers, so they must follow any
    // change of layout. The Finder info's length reaches from 50 to the end of the values, and the
    // empty fork begins at the total.
    return Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2) + Be32(9) + Be32(50) +
           Be32(total - 50) + Be32(2) + Be32(total) + Be32(0) + std::string(32, '\0') + Be16(0) +
           "ATTR" + Be32(0) + Be32(total) + Be32(dataStart) +
           Be32(static_cast<uint32_t>(values.size())) + std::string(12, '\0') + Be16(0) +
           Be16(count) + table + values;
}

// Replaces bytes of a file in place.
void Patch(const std::string &path, off_t at, const std::string &bytes)
{
    // Closing this second descriptor drops the record locks the process holds on the file, so
    // patch only while no handle is open.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // A fatal assertion in a helper returns from the helper alone; the test that called it goes
    // on.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Runs body in a child process and gives its exit status.
template <typename Body>
int InChild(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        // Leaves without the exit handlers and buffered output inherited from the test program.
        // Expectations that fail in the child are lost to the parent, so body has to tell its
        // result by its status.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that died of a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One stream file on a volume of each kind the tests run on.
class Stream : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        // Any parameter other than "ext4" takes the plain volume.
        if (std::string(GetParam()) == "ext4") {
            kest::test::MountImageVolume("/volume1", 16u << 20, "ext4");
        } else {
            kest::test::MountVolume("/volume1", 16u << 20);
        }
        // Each test starts with an empty file, which is a valid stream without attributes.
        fd_ = open(path_, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { close(fd_); }

    // Writes through a handle of its own, as a caller does.
    int Write(const char *name, const std::string &value, int offset = 0, int flags = 0)
    {
        KEST_EAS_HANDLE *handle = KESTEASOpen(fd_, KEST_EAS_LOCK_WRITE);
        EXPECT_NE(handle, nullptr) << std::hex << QLIBCErrGet();
        if (handle == nullptr) {
            // Differs from the -1 of a refused write, so a test that expects a refusal does not
            // pass because the open failed.
            return -2;
        }
        int rc =
            KESTEASWrite(handle, name, value.data(), static_cast<int>(value.size()), offset, flags);
        // Closed after a refused write too; otherwise the write lock would stay for the rest of
        // the test.
        EXPECT_EQ(KESTEASClose(handle), 0);
        return rc;
    }

    // Name and value of every attribute, in table order.
    std::vector<std::pair<std::string, std::string>> Attributes()
    {
        std::vector<std::pair<std::string, std::string>> all;
        KEST_EAS_HANDLE *handle = KESTEASOpen(fd_, KEST_EAS_LOCK_READ);
        EXPECT_NE(handle, nullptr) << std::hex << QLIBCErrGet();
        for (int i = 0; handle != nullptr && i < handle->header.attrCount; ++i) {
            const KEST_EAS_ENTRY &entry = handle->pEntries[i];
            std::string value(entry.length, '\0');
            // Entry offsets count from the start of the file, not of the values. Reading through
            // fd_ also keeps the handle's lock, which closing another descriptor of the file would
            // drop.
            EXPECT_EQ(pread(fd_, value.data(), value.size(), entry.offset),
                      static_cast<ssize_t>(value.size()));
            all.emplace_back(entry.szName, value);
        }
        if (handle != nullptr) {
            KESTEASClose(handle);
        }
        return all;
    }

    std::string Content() { return kest::test::ReadFile(path_); }

    const char *path_ = "/volume1/f@KestEAStream";
    int fd_ = -1;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST_P(Stream, OneAttributeInAnEmptyFileIsTheWholeLayout)
{
    ASSERT_EQ(Write("a", "xyz"), 3);
    // The entry takes 4 + 4 + 2 + 1 bytes and the name with its NUL, 13 in all, padded to 16; so
    // the value lies at 120 + 16 = 136 and the file ends at 139. The Finder info's length is 139 -
    // 50 = 89. The length byte stands in a literal of its own because "\x02a" would be one hex
    // escape.
    std::string expected = Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2) +
                           Be32(9) + Be32(50) + Be32(89) +  // Finder info up to the fork
                           Be32(2) + Be32(139) + Be32(0) +  // an empty fork at the end
                           std::string(32, '\0') + Be16(0) + "ATTR" + Be32(0) + Be32(139) +
                           Be32(136) + Be32(3) + std::string(12, '\0') + Be16(0) + Be16(1) +
                           Be32(136) + Be32(3) + Be16(0) + "\x02" + std::string("a\0", 2) +
                           std::string(3, '\0') + "xyz";
    ASSERT_EQ(expected.size(), 139u);
    EXPECT_EQ(Content(), expected);
    // Ties the image builder to the layout just confirmed, so that a later refusal of a built
    // image is due to what was put into it.
    EXPECT_EQ(Image(1, expected.substr(120, 16), "xyz"), expected);
    EXPECT_EQ(KESTEASGetAttrCount(fd_), 1);
}

TEST_P(Stream, AReplacedValueNeverShrinksAndMovesToTheEnd)
{
    ASSERT_EQ(Write("long", "0123456789"), 10);
    ASSERT_EQ(Write("other", "keep"), 4);
    // The new bytes are laid over the old value: "abc" over "0123456789" leaves "3456789" in
    // place. The entry goes behind "other" in the table.
    ASSERT_EQ(Write("long", "abc", 0, KEST_EAS_WRITE_REPLACE), 3);
    EXPECT_EQ(Attributes(), (Pairs{{"other", "keep"}, {"long", "abc3456789"}}));

    ASSERT_EQ(Write("other", "z", 0, KEST_EAS_WRITE_REPLACE), 1);
    EXPECT_EQ(Attributes(), (Pairs{{"long", "abc3456789"}, {"other", "zeep"}}));
    // Offset 12 lies two bytes past the old end at 10; the gap is filled with zeros and the value
    // grows to 14 bytes.
    ASSERT_EQ(Write("long", "!!", 12, KEST_EAS_WRITE_REPLACE), 2);
    EXPECT_EQ(Attributes(),
              (Pairs{{"other", "zeep"}, {"long", std::string("abc3456789\0\0!!", 14)}}));

    // A new value's bytes before the offset are zero.
    ASSERT_EQ(Write("new", "z", 3), 1);
    EXPECT_EQ(Attributes().back(),
              (std::pair<std::string, std::string>{"new", std::string("\0\0\0z", 4)}));
}

TEST_P(Stream, WritesRefusedAndAllowedByTheFlags)
{
    ASSERT_EQ(Write("a", "one"), 3);
    std::string before = Content();
    const struct {
        const char *name;
        std::string value;
        int flags;
        int result;
        int err;  // errno, or 0 when the code tells
        int code;
    } cases[] = {
        {"a", "two", 0, -1, EEXIST, 0},
        {"a", "", 0, 0, 0, 0},  // an empty write of an existing attribute changes nothing
        {"b", "two", KEST_EAS_WRITE_EXISTING, -1, ENOENT, 0},
        {"", "x", 0, -1, 0, QLIB_ERR_BAD_PARAMETER},  // a name no open would take back
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + std::string("=") + c.value);
        errno = 0;
        // The helper closes its handle before returning, so errno and the error code checked below
        // must also survive the close.
        EXPECT_EQ(Write(c.name, c.value, 0, c.flags), c.result);
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err);
        }
        if (c.code != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
        EXPECT_EQ(Content(), before);
    }

    // Names have one byte of length: 254 bytes and the NUL at most.
    std::string longest(KEST_EAS_NAME_MAX, 'n');
    EXPECT_EQ(Write(longest.c_str(), "v"), 1);
    std::string tooLong(KEST_EAS_NAME_MAX + 1, 'n');
    EXPECT_EQ(Write(tooLong.c_str(), "v"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_PATH_TOO_LONG);
    EXPECT_EQ(Attributes(), (Pairs{{"a", "one"}, {longest, "v"}}));

    KEST_EAS_HANDLE *reader = KESTEASOpen(fd_, KEST_EAS_LOCK_READ);
    ASSERT_NE(reader, nullptr);
    // The lock taken at open decides what the handle may do: a write through a reader's handle is
    // refused before it can change the file.
    EXPECT_EQ(KESTEASWrite(reader, "c", "x", 1, 0, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_ACCESS_DENIED);
    EXPECT_EQ(KESTEASSearch(reader, "missing"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    KESTEASClose(reader);
}

TEST_P(Stream, ANewAttributeMovesTheResourceForkIntact)
{
    ASSERT_EQ(Write("a", "first"), 5);
    // A fork of 100 KiB behind the values, as a client writes one.
    std::string fork;
    // Without i / 256 each block of 256 bytes would be the same, as 7 * 256 is 0 in a byte. The
    // term shifts each block by one, so data moved by 256 or 4096 bytes does not compare equal.
    for (int i = 0; i < 100 * 1024; ++i) {
        fork += static_cast<char>(i * 7 + i / 256);
    }
    uint32_t at = static_cast<uint32_t>(Content().size());
    // Appends the fork at the end of the file, where the fork's descriptor already points, and
    // then writes its length into that descriptor at 46.
    Patch(path_, at, fork);
    Patch(path_, 46, Be32(static_cast<uint32_t>(fork.size())));

    ASSERT_EQ(Write("second", "value"), 5);
    KEST_EAS_HANDLE *handle = KESTEASOpen(fd_, KEST_EAS_LOCK_READ);
    ASSERT_NE(handle, nullptr);
    const KEST_EAS_HEADER h = handle->header;
    uint32_t forkAt = 0;
    uint32_t forkLength = 0;
    ASSERT_EQ(KESTEASGetRForkPos(handle, &forkAt, &forkLength), 0);
    KESTEASClose(handle);
    EXPECT_EQ(h.totalSize, h.dataStart + h.dataLength);
    EXPECT_EQ(h.descriptors[0].length, h.totalSize - 50);
    EXPECT_EQ(h.descriptors[1].offset, h.totalSize);
    EXPECT_EQ(forkAt, h.totalSize);
    EXPECT_EQ(forkLength, fork.size());
    // The table and the values both grew, so the fork has to start later than before.
    EXPECT_GT(forkAt, at);
    std::string content = Content();
    EXPECT_EQ(content.size(), size_t{forkAt} + fork.size());
    EXPECT_TRUE(content.compare(forkAt, std::string::npos, fork) == 0)
        << "the fork arrived changed";
    EXPECT_EQ(Attributes(), (Pairs{{"a", "first"}, {"second", "value"}}));
}

TEST_P(Stream, AFinderInfoOfItsOwnLengthMeansNoAttributes)
{
    ASSERT_EQ(Write("a", "xyz"), 3);
    // At offset 34 is the Finder info's length. With 32 it ends at 50 + 32 = 82, before "ATTR" at
    // 84, so the attributes behind it no longer count, though their bytes are still there.
    Patch(path_, 34, Be32(32));
    EXPECT_EQ(KESTEASGetAttrCount(fd_), 0);
    EXPECT_EQ(Attributes(), Pairs{});
}

TEST_P(Stream, AnotherProcessIsRefusedAConflictingLockAtOnce)
{
    ASSERT_EQ(Write("a", "xyz"), 3);
    // Gives 0 when the child got the lock, 1 when it was refused for the lock and 2 for any other
    // error. The child uses the inherited descriptor: record locks belong to the process and are
    // not passed on by fork, so the parent's lock still stands against it.
    auto tryLock = [this](int mode) {
        return InChild([this, mode] {
            KEST_EAS_HANDLE *handle = KESTEASOpen(fd_, mode);
            if (handle != nullptr) {
                KESTEASClose(handle);
                return 0;
            }
            return QLIBCErrGet() == QLIB_ERR_LOCK_FAILED ? 1 : 2;
        });
    };
    KEST_EAS_HANDLE *reader = KESTEASOpen(fd_, KEST_EAS_LOCK_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(tryLock(KEST_EAS_LOCK_WRITE), 1);
    EXPECT_EQ(tryLock(KEST_EAS_LOCK_READ), 0) << "readers share";
    // Turns the shared lock of the open handle into an exclusive one, without closing it in
    // between.
    ASSERT_EQ(KESTEASLockSet(reader, KEST_EAS_LOCK_WRITE), 0);
    EXPECT_EQ(tryLock(KEST_EAS_LOCK_READ), 1);
    ASSERT_EQ(KESTEASClose(reader), 0);
    EXPECT_EQ(tryLock(KEST_EAS_LOCK_WRITE), 0) << "closing releases the lock";
}

TEST_P(Stream, AHeaderThatLiesAboutTheFileIsRefused)
{
    ASSERT_EQ(Write("ab", "0123"), 4);
    ASSERT_EQ(Write("cd", "4567"), 4);
    // Two entries of 16 bytes from 120; values at 152 and 156; 160 bytes.
    const std::string good = Content();
    ASSERT_EQ(good.size(), 160u);
    // Each lie changes one field and leaves the rest right. The first entry has its offset at 120,
    // length at 124 and name length at 130; the second has them at 136, 140 and 146. Name lengths
    // count the NUL, so 1 cuts "ab" off before its end. The huge numbers try sums that wrap in 32
    // bits: 152 + 0xFFFFFFF0 comes to 136, which would seem to lie inside the file.
    const struct {
        const char *lie;
        off_t at;
        std::string bytes;
    } lies[] = {
        {"three descriptors", 24, Be16(3)},
        {"no Finder info", 26, Be32(7)},
        {"a value past the end", 140, Be32(400)},
        {"values overlapping", 136, Be32(154)},
        {"a gap before the first value", 120, Be32(153)},
        {"name length 0", 130, std::string(1, '\0')},
        {"name length 1", 130, "\x01"},
        {"an entry running into the values", 146, "\x20"},
        {"more entries than the table holds", 118, Be16(3)},
        {"data past the end of the file", 100, Be32(0xFFFFFFF0)},
        {"data start past the end of the file", 96, Be32(0xFFFFFFF0)},
        {"data start inside the table", 96, Be32(140)},
        {"a resource fork past the end", 46, Be32(1)},
        {"a Finder info past the end", 34, Be32(0xFFFFFFF0)},
    };
    for (const auto &l : lies) {
        SCOPED_TRACE(l.lie);
        // No lie changes the file's size, so writing the good bytes from 0 undoes the one before.
        Patch(path_, 0, good);
        Patch(path_, l.at, l.bytes);
        // Cleared so that the code checked below can only come from this open.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTEASOpen(fd_, KEST_EAS_LOCK_READ), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_FAILED);
        // The refused open left no lock behind.
        KEST_EAS_HANDLE probe = {};
        probe.fd = fd_;
        // Asked from a child, since a lock left behind by this process would not stand in its own
        // way.
        EXPECT_EQ(InChild([&] { return KESTEASLockSet(&probe, KEST_EAS_LOCK_WRITE) == 0 ? 0 : 1; }),
                  0);
    }
    // A name of its NUL alone, in a table that is otherwise consistent.
    std::string emptyName =
        Image(1, Be32(132) + Be32(3) + Be16(0) + "\x01" + std::string(1, '\0'), "xyz");
    // This image has 135 bytes; without the cut, the tail of the 160-byte file would remain behind
    // it.
    ASSERT_EQ(ftruncate(fd_, 0), 0);
    Patch(path_, 0, emptyName);
    EXPECT_EQ(KESTEASOpen(fd_, KEST_EAS_LOCK_READ), nullptr) << "an empty name";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_FAILED);

    ASSERT_EQ(ftruncate(fd_, 100), 0);
    Patch(path_, 0, good.substr(0, 100));
    EXPECT_EQ(KESTEASOpen(fd_, KEST_EAS_LOCK_READ), nullptr) << "a header cut short";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_FAILED);
}

TEST_P(Stream, CopiesEveryAttributeIntoAnotherStreamWithoutReplacing)
{
    ASSERT_EQ(Write("a", "1"), 1);
    ASSERT_EQ(Write("b", std::string(3000, 'b')), 3000);  // beyond the first buffer
    ASSERT_EQ(Write("c", "3"), 1);
    int other = open("/volume1/g@KestEAStream", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(other, 0);
    EXPECT_EQ(KESTEASGetAttrCount(other), 0);
    EXPECT_EQ(KESTEASWriteToFd(fd_, other), 0);
    EXPECT_EQ(KESTEASGetAttrCount(other), 3);
    // Again: each attribute the destination has already counts as failed.
    EXPECT_EQ(KESTEASWriteToFd(fd_, other), -4);
    EXPECT_EQ(KESTEASWriteToFd(fd_, -1), -1);
    // The helpers read through fd_, so the swap makes them list the destination. The source is
    // then closed here and the destination by TearDown.
    std::swap(fd_, other);
    EXPECT_EQ(Attributes(), (Pairs{{"a", "1"}, {"b", std::string(3000, 'b')}, {"c", "3"}}));
    close(other);
}

INSTANTIATE_TEST_SUITE_P(Volumes, Stream, testing::Values("tmpfs", "ext4"));
