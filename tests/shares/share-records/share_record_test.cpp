// Share records: names, a record packed and read back, the access flags,
// section lines and state texts.

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kest_share.h"
#include "qlib_err.h"

namespace {

std::string Repeat(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

KESTSHARE Template(const char *name, const char *path)
{
    KESTSHARE share = {};
    share.szName = const_cast<char *>(name);
    share.szPath = const_cast<char *>(path);
    share.accessType = KEST_SHARE_ACCESS_RW;
    share.browseable = 1;
    share.cbEncKey = 32;
    return share;
}

std::string Le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string Packed(const KESTSHARE *share)
{
    void *value = KESTShareDBPack(share);
    EXPECT_NE(value, nullptr);
    std::string bytes =
        value != nullptr ? std::string(static_cast<char *>(value), share->cbRecord + 4) : "";
    free(value);
    return bytes;
}

}  // namespace

TEST(ShareName, CountsCodePointsAndRefusesWhatSmbConfWouldReadOtherwise)
{
    struct Case {
        std::string name;
        int valid;
    };
    const Case cases[] = {
        {Repeat("\xC3\xA9", 32), 1},      // 32 two-byte characters
        {Repeat("\xE6\x96\x87", 32), 1},  // 32 three-byte characters
        {Repeat("\xC3\xA9", 33), 0},
        {Repeat("a", 32), 1},
        {Repeat("a", 33), 0},
        {"Data ", 0},
        {" Data", 0},
        {"-Data", 0},
        {"Da-ta_1.x y", 1},
        {"a/b", 0},
        {"a\\b", 0},
        {"a]b", 0},
        {"a\nb", 0},
        {"", 0},
        {".", 0},
        {"..", 0},
        {"...", 1},
        {"global", 0},
        {"GLOBAL", 0},
        {"Printers", 0},
        {"home", 0},
        {"homes", 1},
        {"Homes", 1},
        {"\xFF", 0},  // not UTF-8
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BlQLIBIsShareName(c.name.c_str()), c.valid) << c.name;
    }
    EXPECT_EQ(BlQLIBIsShareName(nullptr), 0);
}

TEST(ShareRecord, AllocRefusesTemplatesThatCannotBecomeAShare)
{
    struct Case {
        const char *what;
        const char *name;
        const char *path;
        const char *comment;
        int32_t accessType;
        int code;
    };
    const Case cases[] = {
        {"no name", nullptr, "/volume1/a", "", 2, QLIB_ERR_BAD_PARAMETER},
        {"no path", "a", nullptr, "", 2, QLIB_ERR_BAD_PARAMETER},
        {"negative access", "a", "/volume1/a", "", -1, QLIB_ERR_BAD_PARAMETER},
        {"newline in comment", "a", "/volume1/a", "x\n[global]", 2, QLIB_ERR_BAD_PARAMETER},
        {"CR in comment", "a", "/volume1/a", "x\r", 2, QLIB_ERR_BAD_PARAMETER},
        {"newline in path", "a", "/volume1/a\n\tpath=/", "", 2, QLIB_ERR_BAD_PARAMETER},
        {"trailing backslash", "a", "/volume1/a\\", "", 2, QLIB_ERR_BAD_PARAMETER},
        {"bad name", "a/b", "/volume1/a", "", 2, QLIB_ERR_BAD_SHARE_NAME},
        {"reserved name", "Global", "/volume1/a", "", 2, QLIB_ERR_BAD_SHARE_NAME},
        {"relative path", "a", "volume1/a", "", 2, QLIB_ERR_NOT_ON_VOLUME},
        {"empty path", "a", "", "", 2, QLIB_ERR_NOT_ON_VOLUME},
        {"dot-dot component", "a", "/volume1/../etc", "", 2, QLIB_ERR_NOT_ON_VOLUME},
        {"dot component", "a", "/volume1/./a", "", 2, QLIB_ERR_NOT_ON_VOLUME},
        {"trailing dot-dot", "a", "/volume1/a/..", "", 2, QLIB_ERR_NOT_ON_VOLUME},
    };
    for (const Case &c : cases) {
        KESTSHARE share = Template(c.name, c.path);
        share.szComment = const_cast<char *>(c.comment);
        share.accessType = c.accessType;
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTShareAlloc(&share), nullptr) << c.what;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.what;
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTShareAlloc(nullptr), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTSHARE dots = Template("a", "/volume1/a..b/.c");
    KESTSHARE *share = KESTShareAlloc(&dots);
    EXPECT_NE(share, nullptr) << "dots inside a component are a name";
    KESTShareFree(share);
    KESTShareFree(nullptr);
}

TEST(ShareRecord, TextsArePackedFromTheEndAndEmptyOnesShareTheNamesNul)
{
    KESTSHARE in = Template("Data", "/volume1/Data");
    in.szComment = const_cast<char *>("");
    in.szWriteList = const_cast<char *>("alice");
    in.flags = KEST_SHARE_RECYCLE;
    in.ftpRestrict = KEST_SHARE_FTP_NO_LIST;
    KESTSHARE *share = KESTShareAlloc(&in);
    ASSERT_NE(share, nullptr);
    const size_t texts = 6 + 14 + 5;  // write list, path, name
    EXPECT_EQ(share->cbRecord, KEST_SHARE_FIXED_SIZE + texts) << "fixed part + name + path + 2";
    EXPECT_EQ(share->cbAlloc, sizeof(KESTSHARE) + texts);
    const char *end = reinterpret_cast<const char *>(share) + share->cbAlloc;
    EXPECT_EQ(share->szName, end - 5);
    EXPECT_EQ(share->szPath, end - 5 - 14);
    EXPECT_EQ(share->szWriteList, reinterpret_cast<const char *>(share + 1));
    for (const char *empty : {share->szComment, share->szInvalidUsers, share->szReadList}) {
        EXPECT_EQ(empty, end - 1);
    }
    EXPECT_STREQ(share->szName, "Data");
    EXPECT_STREQ(share->szWriteList, "alice");
    EXPECT_EQ(share->flags, static_cast<uint32_t>(KEST_SHARE_RECYCLE));
    EXPECT_EQ(share->ftpRestrict, KEST_SHARE_FTP_NO_LIST);
    KESTShareFree(share);
}

TEST(ShareValue, IsThe32BitLayoutWordByWord)
{
    KESTSHARE in = Template("Data", "/volume1/Data");
    in.szComment = const_cast<char *>("c");
    in.szInvalidUsers = const_cast<char *>("bob");
    in.szReadList = const_cast<char *>("@staff");
    in.accessType = KEST_SHARE_ACCESS_NA;
    in.browseable = 0;
    in.ftpRestrict = 6;
    in.flags = 0x107;
    in.cbEncKey = 16;
    KESTSHARE *share = KESTShareAlloc(&in);
    ASSERT_NE(share, nullptr);
    std::string value = Packed(share);
    // Texts from byte 56: read list, invalid users, path, comment, name.
    const std::string texts = std::string("@staff\0bob\0/volume1/Data\0c\0Data\0", 32);
    const uint32_t size = 52 + 32;
    const std::string expected = Le32(0) + Le32(52 + 27) /* name */ + Le32(52 + 25) /* comment */ +
                                 Le32(52 + 11) /* path */ + Le32(52 + 7) /* invalid users */ +
                                 Le32(size - 1) /* write list: empty */ + Le32(52) /* read list */ +
                                 Le32(4) + Le32(0) + Le32(6) + Le32(0x107) + Le32(size + 4) +
                                 Le32(size) + Le32(16) + texts;
    EXPECT_EQ(value, expected);
    KESTShareFree(share);
}

TEST(ShareValue, UnpacksIntoAReusedRecordAndGrowsIt)
{
    KESTSHARE small = Template("a", "/v");
    KESTSHARE large = Template("Longer name", "/volume1/a/much/longer/path");
    large.szComment = const_cast<char *>("a comment");
    KESTSHARE *a = KESTShareAlloc(&small);
    KESTSHARE *b = KESTShareAlloc(&large);
    ASSERT_TRUE(a && b);
    std::string smallValue = Packed(a);
    std::string largeValue = Packed(b);

    KESTSHARE *record = nullptr;
    ASSERT_EQ(KESTShareDBUnPack(largeValue.data(), largeValue.size(), &record), 0);
    EXPECT_STREQ(record->szComment, "a comment");
    KESTSHARE *kept = record;
    uint32_t allocated = record->cbAlloc;
    ASSERT_EQ(KESTShareDBUnPack(smallValue.data(), smallValue.size(), &record), 0);
    EXPECT_EQ(record, kept) << "a large enough record is reused";
    EXPECT_EQ(record->cbAlloc, allocated);
    EXPECT_EQ(record->cbRecord, a->cbRecord);
    EXPECT_STREQ(record->szName, "a");
    EXPECT_STREQ(record->szPath, "/v");
    EXPECT_STREQ(record->szComment, "");
    EXPECT_EQ(Packed(record), smallValue) << "a reused record packs as the fresh one";
    ASSERT_EQ(KESTShareDBUnPack(largeValue.data(), largeValue.size(), &record), 0);
    EXPECT_STREQ(record->szPath, "/volume1/a/much/longer/path");
    EXPECT_EQ(Packed(record), largeValue);
    KESTShareFree(record);
    KESTShareFree(a);
    KESTShareFree(b);
}

TEST(ShareValue, ValuesThatAreNoRecordAreRefused)
{
    KESTSHARE in = Template("Data", "/volume1/Data");
    KESTSHARE *share = KESTShareAlloc(&in);
    ASSERT_NE(share, nullptr);
    const std::string good = Packed(share);
    KESTShareFree(share);
    struct Case {
        const char *what;
        std::string value;
    };
    std::string offsetOut = good;
    offsetOut.replace(4, 4, Le32(static_cast<uint32_t>(good.size() - 4)));
    std::string offsetInHeader = good;
    offsetInHeader.replace(12, 4, Le32(51));
    std::string lengthWrong = good;
    lengthWrong.replace(44, 4, Le32(static_cast<uint32_t>(good.size() + 1)));
    std::string sizeWrong = good;
    sizeWrong.replace(48, 4, Le32(7));
    std::string unterminated = good;
    unterminated.back() = 'x';
    const Case cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 56)},
        {"cut", good.substr(0, good.size() - 1)},
        {"offset past the end", offsetOut},
        {"offset into the header", offsetInHeader},
        {"value length", lengthWrong},
        {"record size", sizeWrong},
        {"last text unterminated", unterminated},
    };
    for (const Case &c : cases) {
        KESTSHARE *record = nullptr;
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTShareDBUnPack(c.value.data(), c.value.size(), &record), -1) << c.what;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_FORMAT) << c.what;
        KESTShareFree(record);
    }
}

TEST(ShareAccess, GuestOkAndWriteableBothWays)
{
    struct Case {
        const char *guest;
        const char *writeable;
        int type;
        int code;
    };
    const Case cases[] = {
        {"yes", "yes", KEST_SHARE_ACCESS_RW, 0},      {"yes", "no", KEST_SHARE_ACCESS_RO, 0},
        {"no", "no", KEST_SHARE_ACCESS_NA, 0},        {"no", "yes", -1, QLIB_ERR_GENERAL},
        {"Yes", "yes", -1, QLIB_ERR_GENERAL},         {nullptr, "yes", -1, QLIB_ERR_BAD_PARAMETER},
        {"yes", nullptr, -1, QLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTShareFTypeGetFromConf(c.guest, c.writeable), c.type)
            << (c.guest ? c.guest : "NULL") << "/" << (c.writeable ? c.writeable : "NULL");
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
    struct Back {
        int type;
        const char *guest;
        const char *writeable;
    };
    // The bit 4 wins over 2, and 2 over 1.
    const Back backs[] = {
        {1, "yes", "no"}, {2, "yes", "yes"}, {4, "no", "no"}, {7, "no", "no"}, {3, "yes", "yes"}};
    for (const Back &b : backs) {
        char guest[4];
        char writeable[4];
        ASSERT_EQ(ShareFTypeSetToConf(b.type, guest, writeable, sizeof guest, sizeof writeable), 0);
        EXPECT_STREQ(guest, b.guest) << b.type;
        EXPECT_STREQ(writeable, b.writeable) << b.type;
    }
    char guest[4];
    char writeable[4];
    EXPECT_EQ(ShareFTypeSetToConf(8, guest, writeable, 4, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_SHARE_FTYPE);
    EXPECT_EQ(ShareFTypeSetToConf(0, guest, writeable, 4, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(ShareFTypeSetToConf(2, guest, writeable, 3, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST(ShareSection, NamesAndTypesOfSectionLines)
{
    struct Case {
        const char *line;
        int size;
        const char *name;
    };
    const Case cases[] = {
        {"[Data]\n", 32, "Data"}, {"  [a]b] x", 32, "a]b"}, {"no brackets", 32, "no brackets"},
        {"[open", 32, "open"},    {"[abcdef]", 4, "abc"},   {"[]", 32, ""},
    };
    for (const Case &c : cases) {
        char name[32];
        ASSERT_EQ(KESTShareParseSectionName(c.line, name, c.size), 0) << c.line;
        EXPECT_STREQ(name, c.name) << c.line;
    }
    char name[4];
    EXPECT_EQ(KESTShareParseSectionName("[a]", name, 0), -1);
    EXPECT_EQ(KESTShareParseSectionName(nullptr, name, 4), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);

    struct Type {
        const char *name;
        int type;
    };
    const Type types[] = {{"global", 1}, {"GLOBAL", 1}, {"Home", 1},    {"printers", 1},
                          {"homes", 0},  {"Data", 0},   {"globals", 0}, {"", 0}};
    for (const Type &t : types) {
        EXPECT_EQ(KESTShareSectionTypeGet(t.name), t.type) << t.name;
    }
    EXPECT_EQ(KESTShareSectionTypeGet(nullptr), -1);
}

TEST(ShareState, StatusTextsAndStateTests)
{
    struct Case {
        uint32_t flags;
        const char *status;
        int noState;
        int locked;
    };
    const Case cases[] = {
        {0, "normal", 1, 0},
        {KEST_SHARE_RECYCLE | KEST_SHARE_FILEINDEX, "normal", 1, 0},
        {3, "encrypt", 0, 1},
        {2, "decrypt", 0, 0},
        {3 | 4, "encrypt", 0, 0},
        {2 | 4, "decrypt", 0, 0},
        {KEST_SHARE_FORBIDDEN, "other", 0, 0},
        {1, "other", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(ShareStatusStringGet(c.flags), c.status) << c.flags;
        EXPECT_EQ(ShareNoStateBits(c.flags), c.noState) << c.flags;
        EXPECT_EQ(ShareIsLockedState(c.flags), c.locked) << c.flags;
    }
}
