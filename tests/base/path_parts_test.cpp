/*
 * Checks cutting a path at its last slash and joining a folder and a name, each from a table of
 * cases. PathFolder gives a folder that can be used as it is, "." for a path without a slash and
 * "/" at the root, while PathUpToName keeps the text as written.
 */
#include <gtest/gtest.h>
#include <string>

#include "path_parts.h"

namespace {

using kest::base::PathFolder;
using kest::base::PathJoin;
using kest::base::PathName;
using kest::base::PathUpToName;

TEST(PathParts, ACutAtTheLastSlashLeavesWhatTheKernelWouldFind)
{
    const struct {
        const char *path;
        const char *folder;
        const char *name;
        const char *upToName;
    } cases[] = {
        {"/volume1/Data", "/volume1", "Data", "/volume1/"},
        {"/", "/", "", "/"},
        {"/x", "/", "x", "/"},
        {"//x", "/", "x", "//"},
        {"a", ".", "a", ""},
        {"a/", "a", "", "a/"},
        {"a/b", "a", "b", "a/"},
        {"a//b", "a/", "b", "a//"},
        {"", ".", "", ""},
        {"./.hidden", ".", ".hidden", "./"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathFolder(c.path), c.folder);
        EXPECT_EQ(PathName(c.path), c.name);
        EXPECT_EQ(PathUpToName(c.path), c.upToName);
        // The two parts must add up to the path unchanged. PathFolder cannot promise that, as it
        // drops a slash: "a//b" gives "a/".
        EXPECT_EQ(PathUpToName(c.path) + PathName(c.path), c.path);
    }
    // A view that is no C string is cut within its own bounds.
    const std::string text = "/tmp/a/b";
    // The first 6 characters are "/tmp/a"; reading on to the end of the string would give "/tmp/a"
    // and "b" instead.
    EXPECT_EQ(PathFolder(std::string_view(text).substr(0, 6)), "/tmp");
    EXPECT_EQ(PathName(std::string_view(text).substr(0, 6)), "a");
}

TEST(PathParts, AJoinPutsOneSlashBetween)
{
    const struct {
        const char *folder;
        const char *name;
        const char *path;
    } cases[] = {
        {"/volume1", "Data", "/volume1/Data"},
        {"/", "x", "/x"},
        {"a/", "b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a/"},
        {".", "b", "./b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        // No slash is added after an empty folder or one that ends in a slash, but an empty name
        // still gets one: "a" and "" give "a/".
        EXPECT_EQ(PathJoin(c.folder, c.name), c.path);
    }
}

}  // namespace
