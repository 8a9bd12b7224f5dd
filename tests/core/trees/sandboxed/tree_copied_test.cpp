// A copied tree's source removed as far as it is what the copy took: what
// changed or arrived after the copy read it stays, the rest goes.

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "tree_copied.h"
#include "tree_walk.h"

using kest::test::Exists;
using kest::test::WriteFile;

namespace {

// Scratch folder for the source and its copy. Each case clears it with rm -rf before laying a new
// tree, so nothing from one case is left for the next. What the last case leaves is used again
// after the loop.
constexpr const char *kCopiedTop = "/srv/copied";

// What stands below the folder, relative and sorted ("d", "d/f").
std::vector<std::string> Left(const std::string &root)
{
    std::vector<std::string> left;
    kest::core::Folder folder;
    // A root that can't be opened gives the same empty list as an empty folder, so a caller that
    // needs the difference has to ask Exists as well.
    if (!folder.OpenRoot(root)) {
        return left;
    }
    std::vector<std::string> names;
    EXPECT_TRUE(folder.Entries(&names));
    for (const std::string &name : names) {
        left.push_back(name);
        struct stat st;
        // lstat looks at the entry itself. With stat, the link to /etc that one case lays would
        // count as a folder, and all of /etc would be listed below it.
        if (lstat((root + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const std::string &below : Left(root + "/" + name)) {
                // The paths grow as the calls return: "f" found in d comes back as "d/f". A
                // folder's own name is pushed before what it holds, which is the order the
                // expected lists are written in.
                left.push_back(name + "/" + below);
            }
        }
    }
    return left;
}

}  // namespace

TEST(CopiedEntries, OnlyWhatTheCopyTookAndStillIsGoesFromTheSource)
{
    const std::string src = std::string(kCopiedTop) + "/src";
    const std::string dst = std::string(kCopiedTop) + "/dst";
    struct Case {
        const char *what;
        void (*after)(const std::string &src);  // what happens once copied
        std::vector<std::string> left;          // in the source afterwards
    };
    const Case cases[] = {
        {"nothing", [](const std::string &) {}, {}},
        {"a file saved again",
         [](const std::string &s) { WriteFile(s + "/d/f", "saved again, longer"); },
         {"d", "d/f"}},
        {"a file replaced by another",
         [](const std::string &s) {
             WriteFile(s + "/d/new", "new");
             // The new file takes the name top but is another inode than the one copied. It was
             // moved out of d, so d holds only what was copied and goes.
             ASSERT_EQ(rename((s + "/d/new").c_str(), (s + "/top").c_str()), 0);
         },
         {"top"}},
        {"a folder renamed aside",
         [](const std::string &s) {
             ASSERT_EQ(rename((s + "/d").c_str(), (s + "/aside").c_str()), 0);
             // Both folders stay: aside is no longer where the copy met it, and the new d, though
             // empty, is not the folder that was copied.
             ASSERT_EQ(mkdir((s + "/d").c_str(), 0755), 0);
         },
         {"aside", "aside/f", "aside/link", "d"}},
        {"a file added",
         [](const std::string &s) { WriteFile(s + "/d/late", "late"); },
         {"d", "d/late"}},
        {"a link replaced",
         [](const std::string &s) {
             ASSERT_EQ(unlink((s + "/d/link").c_str()), 0);
             ASSERT_EQ(symlink("/etc", (s + "/d/link").c_str()), 0);
         },
         {"d", "d/link"}},
        {"a FIFO the copy left out", [](const std::string &) {}, {"fifo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system(("rm -rf " + std::string(kCopiedTop)).c_str()), 0);
        WriteFile(src + "/top", "top");
        WriteFile(src + "/d/f", "file");
        ASSERT_EQ(symlink("f", (src + "/d/link").c_str()), 0);
        // The FIFO has to stand there before the copy runs, so it can't be laid by after. The text
        // compared must stay the same as the case's name in the table.
        if (std::string(c.what) == "a FIFO the copy left out") {
            ASSERT_EQ(mkfifo((src + "/fifo").c_str(), 0644), 0);
        }
        ASSERT_EQ(mkdir(dst.c_str(), 0755), 0);
        kest::core::Folder top;
        kest::core::Folder from;
        kest::core::Folder to;
        ASSERT_TRUE(top.OpenRoot(kCopiedTop));
        ASSERT_TRUE(from.OpenRoot(src));
        ASSERT_TRUE(to.OpenRoot(dst));
        kest::core::CopiedEntries copied;
        kest::core::TreeCopy how;
        // Watch gets the options before CopyTree is called with them; called later, it would have
        // no part in that copy.
        copied.Watch(&how);
        ASSERT_TRUE(kest::core::CopyTree(from, to, how));
        c.after(src);
        errno = 0;
        // True is expected only where the whole source goes. Where something stays, the call
        // returns false with ENOTEMPTY, although what was unchanged has been removed.
        EXPECT_EQ(copied.RemoveSource(top, "src", from.Id()), c.left.empty());
        if (c.left.empty()) {
            EXPECT_FALSE(Exists(src));
        } else {
            EXPECT_EQ(errno, ENOTEMPTY);
            EXPECT_EQ(Left(src), c.left);
        }
        EXPECT_EQ(Left(dst), (std::vector<std::string>{"d", "d/f", "d/link", "top"}));
    }
    kest::core::Folder top;
    ASSERT_TRUE(top.OpenRoot(kCopiedTop));
    kest::core::CopiedEntries copied;
    // This is the identity of the top folder, while the name given below is dst, so the two can't
    // match. The dst tree is the one the last case left.
    kest::core::NodeId other = top.Id();
    EXPECT_FALSE(copied.RemoveSource(top, "dst", other)) << "not the folder copied";
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(Exists(dst + "/top"));
}
