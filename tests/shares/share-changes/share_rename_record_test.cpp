// The record of a share rename in progress: what it keeps comes back as it
// was, and anything else read in its place is no record.

#include <gtest/gtest.h>
#include <string>

#include "little_endian.h"
#include "share-changes/share_rename_record.h"

using kest::shares::EncodeRenameRecord;
using kest::shares::ParseRenameRecord;
using kest::shares::RenameRecord;

namespace {

// Names and paths go in unchecked, so the tests can also encode records that must be refused on
// reading, such as one with an empty name.
RenameRecord Record(const std::string &oldName, const std::string &oldPath,
                    const std::string &newName, const std::string &newPath)
{
    RenameRecord record;
    record.oldName = oldName;
    record.oldPath = oldPath;
    record.newName = newName;
    record.newPath = newPath;
    return record;
}

TEST(ShareRenameRecord, KeepsNamesAndPathsByteForByteWithTheirFlags)
{
    // The rows hold bytes that a text format would have to escape or could misread: quotes, a
    // newline, a leading dash, UTF-8, and a name of 255 bytes, the usual Linux limit for one path
    // component.
    const RenameRecord records[] = {
        Record("Data", "/volume1/Data", "Media", "/volume1/Media"),
        Record("my \"share\"\n", "/volume1/my \"share\"\n", "-dash", "/volume1/-dash"),
        Record("\xe6\x97\xa5", "/volume1/\xe6\x97\xa5", std::string(255, 'n'),
               "/volume1/" + std::string(255, 'n')),
    };
    for (const RenameRecord &base : records) {
        // Six flags give 64 combinations. 37, for example, is 32 + 4 + 1 and sets placing, moved
        // and encrypted, so two flags kept in one bit would show.
        for (int flags = 0; flags < 64; ++flags) {
            SCOPED_TRACE(base.oldName + " " + std::to_string(flags));
            RenameRecord record = base;
            record.encrypted = flags & 1;
            record.unlocked = flags & 2;
            record.moved = flags & 4;
            record.wasForbidden = flags & 8;
            record.forbidden = flags & 16;
            record.placing = flags & 32;
            RenameRecord read;
            ASSERT_TRUE(ParseRenameRecord(EncodeRenameRecord(record), &read));
            EXPECT_EQ(read.oldName, record.oldName);
            EXPECT_EQ(read.oldPath, record.oldPath);
            EXPECT_EQ(read.newName, record.newName);
            EXPECT_EQ(read.newPath, record.newPath);
            EXPECT_EQ(read.encrypted, record.encrypted);
            EXPECT_EQ(read.unlocked, record.unlocked);
            EXPECT_EQ(read.moved, record.moved);
            EXPECT_EQ(read.wasForbidden, record.wasForbidden);
            EXPECT_EQ(read.forbidden, record.forbidden);
            EXPECT_EQ(read.placing, record.placing);
        }
    }
}

TEST(ShareRenameRecord, AnythingElseIsNoRecord)
{
    const std::string good =
        EncodeRenameRecord(Record("Data", "/volume1/Data", "Media", "/volume1/Media"));
    // The first length (old name's), 4 bytes after the magic and the flags.
    auto withLength = [&good](uint32_t length) {
        // Eight bytes of magic and four of flags put the first length at byte 12. It is
        // little-endian, so 3 becomes 03 00 00 00, and the record keeps its size.
        std::string bytes = good;
        std::string le;
        kest::base::AppendLe(le, length, 4);
        return bytes.replace(12, 4, le);
    };
    // Sizes are given where a row holds zero bytes, 4 for the flags and 12 for the path, since a
    // plain C string would stop at the first NUL and leave the ordinary path /volume1/D. A length
    // of 3 for the four-byte Data starts the later texts one byte early and leaves a byte over.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another magic", "KESTREN2" + good.substr(8)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"cut in its lengths", good.substr(0, 20)},
        {"a byte more", good + "x"},
        {"an unknown flag", good.substr(0, 8) + std::string("\x40\0\0\0", 4) + good.substr(12)},
        {"a length past the end", withLength(0xFFFFFFFFu)},
        {"a length one short", withLength(3)},
        {"a name with a slash",
         EncodeRenameRecord(Record("a/b", "/volume1/a", "Media", "/volume1/Media"))},
        {"an empty name", EncodeRenameRecord(Record("", "/volume1/a", "Media", "/volume1/Media"))},
        {"a dot-dot name",
         EncodeRenameRecord(Record("Data", "/volume1/Data", "..", "/volume1/Media"))},
        {"a relative path",
         EncodeRenameRecord(Record("Data", "volume1/Data", "Media", "/volume1/Media"))},
        {"a NUL in a path", EncodeRenameRecord(Record("Data", std::string("/volume1/D\0a", 12),
                                                      "Media", "/volume1/Media"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RenameRecord read;
        // The marker shows that a refused record leaves the caller's output alone, not half
        // filled.
        read.oldName = "untouched";
        EXPECT_FALSE(ParseRenameRecord(c.bytes, &read));
        EXPECT_EQ(read.oldName, "untouched");
    }
}

}  // namespace
