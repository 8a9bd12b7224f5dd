// Names from outside as one component of a path: what stays valid byte for
// byte, and what can lead out of the folder the name is put in.

#include <gtest/gtest.h>
#include <string>

#include "path_name.h"

namespace {

using namespace std::string_literals;

TEST(PathComponent, KeepsEveryNameThatStaysInItsFolder)
{
    const std::string valid[] = {
        "a",
        "...",
        ".hidden",
        "trailing.",
        "a b",
        " spaces around ",
        "'single' \"double\"",
        "h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac",
        "-rf",
        "--",
        "back\\slash",
        "$HOME*?[x]",
        "tab\there",
        "@secret@",
        std::string(255, 'n'),
    };
    for (const std::string &name : valid) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kest::core::PathComponentFault(name, kest::core::kPathComponentMax), nullptr);
    }
    EXPECT_TRUE(kest::core::IsPathComponent(std::string(234, 'n'), 234));
}

TEST(PathComponent, RefusesWhatLeavesTheFolderOrCannotBeAName)
{
    const struct {
        std::string name;
        size_t maxLength;
        const char *fault;
    } cases[] = {
        {"", 255, "empty"},
        {".", 255, "a folder itself"},
        {"..", 255, "a folder itself"},
        {"/", 255, "holds a slash"},
        {"/etc/passwd", 255, "holds a slash"},
        {"../x", 255, "holds a slash"},
        {"x/../../etc/shadow", 255, "holds a slash"},
        {"trailing/", 255, "holds a slash"},
        {"a\0b"s, 255, "holds a NUL"},
        {"\0"s, 255, "holds a NUL"},
        {"a\0"s, 255, "holds a NUL"},
        {std::string(256, 'n'), 255, "too long"},
        {std::string(4096, 'n'), 255, "too long"},
        // A caller's own limit, and never more than the file system takes.
        {std::string(235, 'n'), 234, "too long"},
        {std::string(256, 'n'), 4096, "too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 32) + " (" + std::to_string(c.name.size()) + " bytes)");
        const char *fault = kest::core::PathComponentFault(c.name, c.maxLength);
        ASSERT_NE(fault, nullptr);
        EXPECT_STREQ(fault, c.fault);
        EXPECT_FALSE(kest::core::IsPathComponent(c.name, c.maxLength));
    }
}

}  // namespace
