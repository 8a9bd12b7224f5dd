// A space's layer record: its entry text parsed into a hash and built back.

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "support/harness/container_view.h"

namespace {

using kest::test::Hash;
using Items = std::map<std::string, std::string>;

std::string EntryOf(const QLIBSZHASH *hash)
{
    char *text = KESTVirtualSpaceLayerEntryToStr(hash);
    std::string entry = text != nullptr ? text : "(null)";
    free(text);
    return entry;
}

TEST(LayerEntry, ParsesItemsAtTheirFirstColon)
{
    struct Case {
        const char *entry;
        int result;
        Items items;
    } cases[] = {
        {"SPACE:/dev/md2,HA:/dev/drbd2,REFERENCE:/volume1",
         0,
         {{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd2"}, {"REFERENCE", "/volume1"}}},
        // Empty pieces are passed over; a later item of a name wins.
        {",,SPACE:/dev/md2,,SPACE:/dev/md3,", 0, {{"SPACE", "/dev/md3"}}},
        // A colon inside a value stays in it.
        {"REFERENCE:iscsi:lun:2", 0, {{"REFERENCE", "iscsi:lun:2"}}},
        {"HA:", 0, {{"HA", ""}}},
        {"", 0, {}},
        // A comma inside a value cuts it: the rest is a piece of its own.
        {"REFERENCE:/vol,HA:/dev/drbd2", 0, {{"REFERENCE", "/vol"}, {"HA", "/dev/drbd2"}}},
        {"SPACE:/dev/md2,REFERENCE:/vol,ume1", -1, {{"SPACE", "/dev/md2"}, {"REFERENCE", "/vol"}}},
        {"SPACE:/dev/md2,bad,HA:/dev/drbd2", -1, {{"SPACE", "/dev/md2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        Hash hash;
        EXPECT_EQ(KESTVirtualSpaceLayerEntryParse(c.entry, &hash.p), c.result);
        EXPECT_EQ(kest::test::Pairs(hash.p), c.items);
    }
}

TEST(LayerEntry, RefusesMissingArguments)
{
    Hash hash;
    QLIBSZHASH *none = nullptr;
    EXPECT_EQ(KESTVirtualSpaceLayerEntryParse(nullptr, &hash.p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTVirtualSpaceLayerEntryParse("SPACE:/dev/md2", &none), -1);
    EXPECT_EQ(KESTVirtualSpaceLayerEntryParse("SPACE:/dev/md2", nullptr), -1);
}

TEST(LayerEntry, IsWrittenSpaceFirstThenTheLayersBottomUpThenTheReference)
{
    struct Case {
        Items items;
        std::string entry;
    } cases[] = {
        {{{"REFERENCE", "/volume1"},
          {"FCACHE", "/dev/mapper/cachedev_0"},
          {"UUID", "U2"},
          {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"},
          {"HA", "/dev/drbd2"},
          {"SPACE", "/dev/md2"}},
         "SPACE:/dev/md2,HA:/dev/drbd2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
         "FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1"},
        // Keys that name no layer are not written; an empty layer value is.
        {{{"SPACE", "/dev/md2"}, {"OTHER", "x"}, {"HA", ""}, {"REFERENCE", "/volume1"}},
         "SPACE:/dev/md2,HA:,REFERENCE:/volume1"},
        {{{"HA", "/dev/drbd2"}}, ",HA:/dev/drbd2"},
        {{{"UUID", "U2"}}, ""},
        {{}, "(null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        Hash hash;
        for (const auto &[key, value] : c.items) {
            QLIBCSzHashSetValue(&hash.p, key.c_str(), value.c_str());
        }
        EXPECT_EQ(EntryOf(hash.p), c.entry);
    }
}

}  // namespace
