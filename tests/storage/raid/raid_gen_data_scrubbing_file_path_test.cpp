// The data-scrubbing marker path of a volume or an md device.

#include <gtest/gtest.h>
#include <string>

#include "kest_raid.h"
#include "qlib_err.h"

namespace {

// Checks that the marker path is "/.scrubbing" followed by the fields of the given path, each
// after a dot. Empty fields are dropped, and so is a first field that begins with "dev", as
// "/device/md2" shows.
TEST(RaidScrubbingPath, FromTheFieldsOfThePath)
{
    const struct {
        const char *path;
        // The marker "/.scrubbing.md2" has 15 characters and needs 16 bytes with its NUL. With 15
        // the call fails and leaves the buffer empty, not cut short.
        int size;
        int rc;
        const char *marker;
    } cases[] = {
        {"/volume1", 64, 0, "/.scrubbing.volume1"},
        {"/dev/md2", 64, 0, "/.scrubbing.md2"},
        {"//dev//md2/", 64, 0, "/.scrubbing.md2"},
        {"/device/md2", 64, 0, "/.scrubbing.md2"},
        {"/volume1/dev", 64, 0, "/.scrubbing.volume1.dev"},
        {"md3", 64, 0, "/.scrubbing.md3"},
        {"/dev", 64, 0, "/.scrubbing"},
        // Room for the marker and its end, or nothing.
        {"/dev/md2", 16, 0, "/.scrubbing.md2"},
        {"/dev/md2", 15, -1, ""},
        {"/", 64, -1, ""},
        {"", 64, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.size));
        char buffer[64] = "";
        EXPECT_EQ(KESTRaidGenDataScrubbingFilePath(c.path, buffer, c.size), c.rc);
        EXPECT_STREQ(buffer, c.marker);
    }
    char buffer[8];
    QLIBCErrSetCode(QLIB_ERR_NONE);
    EXPECT_EQ(KESTRaidGenDataScrubbingFilePath(nullptr, buffer, sizeof buffer), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTRaidGenDataScrubbingFilePath("/volume1", nullptr, 8), -1);
}

}  // namespace
