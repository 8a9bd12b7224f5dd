// S.M.A.R.T. attribute values and IDENTIFY texts.

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kest_smart.h"
#include "support/storage/disk_fixture.h"

using kest::test::SmartEntry;
using kest::test::SmartTable;

namespace {

// Raw values are six bytes, lowest first: 0x10 0x27 reads as 0x2710, or 10000, and a lone 1 in the
// sixth byte as 2 to the 40th. Ids 190 and 194 use just the first byte, taken as unsigned, so 0xFF
// gives 255 and not -1.
TEST(SmartctlAttribRawValueParse, TakesTheFirstByteOfTemperaturesAndAllSixOfOthers)
{
    const struct {
        uint8_t id;
        std::array<uint8_t, 6> raw;
        int64_t value;
        const char *text;
    } cases[] = {
        {194, {0x23, 0, 0, 0, 0, 0}, 35, "35"},
        {194, {0x23, 0x12, 0, 0x3C, 0, 0}, 35, "35"},  // lowest and highest seen after it
        {190, {0xFF, 1, 2, 3, 4, 5}, 255, "255"},
        {9, {0x10, 0x27, 0, 0, 0, 0}, 10000, "10000"},
        {9, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 281474976710655, "281474976710655"},
        {5, {0, 0, 0, 0, 0, 0x01}, 1099511627776, "1099511627776"},
        {1, {0, 0, 0, 0, 0, 0}, 0, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        KEST_SMART_ATTRIBUTE entry = {};
        entry.id = c.id;
        memcpy(entry.raw, c.raw.data(), 6);
        // The largest six-byte value, 281474976710655, has 15 digits, so with its terminator it
        // fills these 16 bytes exactly.
        char text[16];
        // The filler holds no terminator, so the text compares equal only if the call writes its
        // own.
        memset(text, 'Z', sizeof text);
        EXPECT_EQ(KESTSmartctlAttribRawValueParse(text, &entry), c.value);
        EXPECT_STREQ(text, c.text);
    }
    KEST_SMART_ATTRIBUTE entry = {};
    char text[16];
    EXPECT_EQ(KESTSmartctlAttribRawValueParse(nullptr, &entry), -1);
    EXPECT_EQ(KESTSmartctlAttribRawValueParse(text, nullptr), -1);
}

TEST(SmartctlAttribGet, FindsTheFirstEntryOfTheIdAnywhereInTheTable)
{
    std::vector<SmartEntry> entries(30);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = static_cast<uint8_t>(i + 1);
    }
    // Id 194 sits where a search that ends one slot early would miss it.
    entries[29] = {194, {0x23, 0, 0, 0, 0, 0}};  // the last slot
    entries[3] = {190, {40, 0, 0, 0, 0, 0}};
    auto table = SmartTable(entries);
    EXPECT_EQ(KESTSmartctlAttrib194Get(table.data()), 35);
    EXPECT_EQ(KESTSmartctlAttrib190Get(table.data()), 40);

    table = SmartTable({{194, {30}}, {194, {50}}, {9, {0x10, 0x27}}});
    EXPECT_EQ(KESTSmartctlAttrib194Get(table.data()), 30);
    EXPECT_EQ(KESTSmartctlAttrib190Get(table.data()), -1);
    EXPECT_EQ(KESTSmartctlAttrib194Get(nullptr), -1);
    // The byte after the thirtieth entry is no entry.
    table = SmartTable({});
    // Entries take 12 bytes each after a 2-byte head, so thirty of them end at offset 362. An id
    // is planted there, with 33 where its raw bytes would start; a search running one entry too
    // far would return 33.
    table[2 + 12 * 30] = 194;
    table[2 + 12 * 30 + 5] = 33;
    EXPECT_EQ(KESTSmartctlAttrib194Get(table.data()), -1);
}

TEST(SmartctlIdentifyStringGet, SwapsEachWordBackAndTrimsBlanks)
{
    const struct {
        std::string shown;  // the text, before the drive stores it word by word
        const char *text;
    } cases[] = {
        {std::string("  WD-123456789      ", 20), "WD-123456789"},
        {"BA4C21", "BA4C21"},
        {std::string("\t 1 \n", 5), "1"},  // odd length: the last byte stays
        {std::string(20, ' '), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string field = c.shown;
        // Stores the text as the drive does, "WD" as "DW". The bound leaves the last byte of an
        // odd length in place, as it has no partner.
        for (size_t i = 0; i + 1 < field.size(); i += 2) {
            std::swap(field[i], field[i + 1]);
        }
        char out[65];
        memset(out, 'Z', sizeof out);
        KESTSmartctlIdentifyStringGet(out, reinterpret_cast<const unsigned char *>(field.data()),
                                      static_cast<int>(field.size()));
        EXPECT_STREQ(out, c.text);
    }
}

TEST(SmartctlIdentifyStringGet, TakesAtMostSixtyFourBytes)
{
    std::string field(80, 'x');
    // Has room for all 80 bytes and a terminator, so a copy beyond 64 shows in the comparison
    // instead of overrunning the array.
    char out[81];
    KESTSmartctlIdentifyStringGet(out, reinterpret_cast<const unsigned char *>(field.data()), 80);
    EXPECT_EQ(std::string(out), std::string(64, 'x'));
}

}  // namespace
