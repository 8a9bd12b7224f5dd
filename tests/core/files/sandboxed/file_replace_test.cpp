#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_io.h"
#include "file_replace.h"
#include "file_sync.h"
#include "plat_sync_sim.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "text_lines.h"
#include "support/appliance/appliance.h"

using kest::core::ReplaceFile;
using kest::core::ReplaceOptions;
using kest::core::ReplaceStep;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// The names in a folder, to see that no temporary stays behind.
std::vector<std::string> Names(const char *folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder);
    while (dirent *entry = dir != nullptr ? readdir(dir) : nullptr) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return names;
}

}  // namespace

TEST(FileReplace, TheNewFileTakesTheOldOnesOwnerAndModeOrTheGivenMode)
{
    ASSERT_EQ(mkdir("/tmp/r", 0755), 0);
    WriteFile("/tmp/r/conf", "old\n");
    ASSERT_EQ(chown("/tmp/r/conf", 12, 34), 0);
    ASSERT_EQ(chmod("/tmp/r/conf", 0640), 0);
    struct stat like;
    ASSERT_EQ(stat("/tmp/r/conf", &like), 0);
    ReplaceOptions keep;
    keep.like = &like;
    ASSERT_EQ(ReplaceFile("/tmp/r/conf", "new\n", keep), ReplaceStep::kDone);
    EXPECT_EQ(ReadFile("/tmp/r/conf"), "new\n");
    struct stat st;
    ASSERT_EQ(stat("/tmp/r/conf", &st), 0);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ReplaceOptions fresh;
    fresh.mode = 0600;
    umask(077);
    ASSERT_EQ(ReplaceFile("/tmp/r/made", "", fresh), ReplaceStep::kDone);
    ASSERT_EQ(stat("/tmp/r/made", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(Names("/tmp/r").size(), 2u);
}

TEST(FileReplace, ACopyTakesTheOwnerAndModeACopyOntoTheFileLeaves)
{
    ASSERT_EQ(mkdir("/tmp/c", 0755), 0);
    // Past one read of the copy: every byte of it, in order.
    std::string big;
    for (int i = 0; big.size() < 100000; ++i) {
        big += std::to_string(i) + ",";
    }
    struct Case {
        const char *what;
        bool before;  // a file of 12:34, mode 0640, at the target
        bool link;    // reached through a link there
        const ReplaceOptions *options;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    ReplaceOptions given;
    given.mode = 0600;
    const Case cases[] = {
        {"onto a file", true, false, nullptr, 12, 34, 0640},
        {"a new file", false, false, nullptr, getuid(), getgid(), 0751},
        {"options given", true, false, &given, getuid(), getgid(), 0600},
        {"over a link, not through it", true, true, nullptr, 12, 34, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/tmp/c/from", big);
        ASSERT_EQ(chown("/tmp/c/from", 56, 78), 0);
        ASSERT_EQ(chmod("/tmp/c/from", 0751), 0);
        unlink("/tmp/c/to");
        const char *file = c.link ? "/tmp/c/elsewhere" : "/tmp/c/to";
        if (c.before) {
            WriteFile(file, "kept\n");
            ASSERT_EQ(chown(file, 12, 34), 0);
            ASSERT_EQ(chmod(file, 0640), 0);
        }
        if (c.link) {
            ASSERT_EQ(symlink(file, "/tmp/c/to"), 0);
        }
        ASSERT_EQ(kest::core::ReplaceWithCopy("/tmp/c/to", "/tmp/c/from", c.options),
                  ReplaceStep::kDone);
        EXPECT_EQ(ReadFile("/tmp/c/to"), big);
        struct stat st = {};
        ASSERT_EQ(lstat("/tmp/c/to", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (c.link) {
            EXPECT_EQ(ReadFile(file), "kept\n");
            unlink(file);
        }
        EXPECT_EQ(Names("/tmp/c").size(), 2u) << "no temporary stays";
    }

    // A source that cannot be copied leaves the target as it was.
    ASSERT_EQ(mkdir("/tmp/c/folder", 0755), 0);
    ASSERT_EQ(mkfifo("/tmp/c/fifo", 0644), 0);
    const struct {
        const char *from;
        int error;
    } bad[] = {{"/tmp/c/missing", ENOENT}, {"/tmp/c/folder", EINVAL}, {"/tmp/c/fifo", EINVAL}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.from);
        errno = 0;
        EXPECT_EQ(kest::core::ReplaceWithCopy("/tmp/c/to", b.from), ReplaceStep::kOpen);
        EXPECT_EQ(errno, b.error);
        EXPECT_EQ(ReadFile("/tmp/c/to"), big);
    }
    EXPECT_EQ(Names("/tmp/c").size(), 4u);
}

TEST(FileReplace, AFailureLeavesTheFileAsItWasAndNoTemporary)
{
    ASSERT_EQ(mkdir("/tmp/f", 0755), 0);
    // The rename cannot put a file over a folder.
    ASSERT_EQ(mkdir("/tmp/f/target", 0755), 0);
    EXPECT_EQ(ReplaceFile("/tmp/f/target", "x", {}), ReplaceStep::kRename);
    EXPECT_EQ(Names("/tmp/f"), std::vector<std::string>{"target"});
    EXPECT_EQ(ReplaceFile("/tmp/missing-folder/file", "x", {}), ReplaceStep::kOpen);
    EXPECT_EQ(errno, ENOENT);

    // An abandoned replacement leaves the old content.
    WriteFile("/tmp/f/kept", "old\n");
    {
        kest::core::Replacement replacement;
        ASSERT_TRUE(replacement.Begin("/tmp/f/kept"));
        fputs("half", replacement.Out());
    }
    EXPECT_EQ(ReadFile("/tmp/f/kept"), "old\n");
    EXPECT_EQ(Names("/tmp/f").size(), 2u);
}

// A file in a user's folder: the user swaps the folder for a link to root's
// between the temporary and the rename, or lays a link on the way before.
TEST(FileReplace, TheNewFileGoesIntoTheFolderItWasBegunIn)
{
    kest::sandbox::MakeDirs("/volume1/Public/carol");
    ASSERT_EQ(chown("/volume1/Public/carol", 1025, 100), 0);
    kest::sandbox::MakeDirs("/etc/kest-kept");
    WriteFile("/etc/kest-kept/conf", "root's\n", 0600);
    WriteFile("/volume1/Public/carol/conf", "old\n", 0644);
    {
        kest::core::Replacement replacement;
        ASSERT_TRUE(replacement.Begin("/volume1/Public/carol/conf"));
        fputs("new\n", replacement.Out());
        ASSERT_EQ(rename("/volume1/Public/carol", "/volume1/Public/carol.mine"), 0);
        ASSERT_EQ(symlink("/etc/kest-kept", "/volume1/Public/carol"), 0);
        EXPECT_EQ(replacement.Commit(), ReplaceStep::kDone);
    }
    EXPECT_EQ(ReadFile("/volume1/Public/carol.mine/conf"), "new\n");
    EXPECT_EQ(Names("/volume1/Public/carol.mine"), std::vector<std::string>{"conf"});
    EXPECT_EQ(ReadFile("/etc/kest-kept/conf"), "root's\n");
    EXPECT_EQ(Names("/etc/kest-kept"), std::vector<std::string>{"conf"});

    // The link laid before: never followed.
    EXPECT_EQ(ReplaceFile("/volume1/Public/carol/conf", "x", {}), ReplaceStep::kOpen);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFile("/etc/kest-kept/conf"), "root's\n");
    EXPECT_EQ(Names("/etc/kest-kept"), std::vector<std::string>{"conf"});
}

TEST(FileReplace, AFolderThatCannotBeSyncedFailsTheReplacement)
{
    // Until its folder is synced the rename may not survive a power cut:
    // reported done, the caller would go on from a file that can come back old.
    using kest::syncsim::SyncScope;
    struct Case {
        const char *what;
        SyncScope scope;
        const char *after;  // the content in place once it failed
    };
    const Case cases[] = {
        {"the folder alone", SyncScope::kFolders, "new\n"},
        {"the temporary too", SyncScope::kAll, "old\n"},
    };
    ASSERT_EQ(mkdir("/tmp/s", 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/tmp/s/conf", "old\n");
        ASSERT_EQ(kest::syncsim::FailSyncs("/tmp/s", EIO, c.scope), 0);
        errno = 0;
        EXPECT_EQ(ReplaceFile("/tmp/s/conf", "new\n"), ReplaceStep::kWrite);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(ReadFile("/tmp/s/conf"), c.after);
        EXPECT_EQ(Names("/tmp/s"), std::vector<std::string>{"conf"}) << "no temporary stays";

        // The settings files' rewrite reports it too.
        WriteFile("/tmp/s/conf", "a=1\n");
        EXPECT_EQ(QLIBCFileSetKeyValue("/tmp/s/conf", "a", "2", nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_WRITE_FAILED);
        EXPECT_EQ(kest::core::SyncFile("/tmp/s/conf"), c.scope == SyncScope::kFolders)
            << "a file syncs unless every sync fails";
        ASSERT_EQ(kest::syncsim::FailSyncs("/tmp/s", 0), 0);
    }
    EXPECT_EQ(ReplaceFile("/tmp/s/conf", "new\n"), ReplaceStep::kDone);
}

TEST(FileIo, OpensRefuseLinksAndOthersFiles)
{
    WriteFile("/tmp/real", "text");
    ASSERT_EQ(symlink("/tmp/real", "/tmp/link"), 0);
    EXPECT_LT(kest::core::OpenNoFollow("/tmp/link", O_RDONLY), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(kest::core::FopenNoFollow("/tmp/link", "w"), nullptr);
    EXPECT_EQ(ReadFile("/tmp/real"), "text");
    FILE *file = kest::core::FopenNoFollow("/tmp/real", "a");
    ASSERT_NE(file, nullptr);
    fputs("+", file);
    fclose(file);
    EXPECT_EQ(ReadFile("/tmp/real"), "text+");

    std::string text;
    ASSERT_TRUE(kest::core::ReadWholeFile("/tmp/real", &text));
    EXPECT_EQ(text, "text+");
    EXPECT_FALSE(kest::core::ReadWholeFile("/tmp/none", &text));
    EXPECT_EQ(errno, ENOENT);

    // A link is followed only where nobody but root could have laid it; a
    // FIFO is never waited on.
    kest::sandbox::MakeDirs("/etc/kest-read");
    ASSERT_EQ(symlink("/tmp/real", "/etc/kest-read/link"), 0);
    ASSERT_EQ(mkfifo("/tmp/fifo", 0666), 0);
    const struct {
        const char *path;
        bool read;
        int error;
    } cases[] = {
        {"/etc/kest-read/link", true, 0},
        {"/tmp/link", false, ELOOP},
        {"/tmp/fifo", false, EINVAL},
        {"/tmp", false, EISDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        text = "before";
        errno = 0;
        EXPECT_EQ(kest::core::ReadWholeFile(c.path, &text), c.read);
        EXPECT_EQ(text, c.read ? "text+" : "");
        if (!c.read) {
            EXPECT_EQ(errno, c.error);
        }
    }
}

TEST(TextLines, SplitsAsTheFilesAreRead)
{
    using kest::core::Split;
    using kest::core::SplitLines;
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\nb\n"), (V{"a", "b"}));
    EXPECT_EQ(SplitLines("a\n\nlast"), (V{"a", "", "last"}));
    EXPECT_EQ(SplitLines(""), V{});
    using kest::core::EmptyFields;
    EXPECT_EQ(Split("a,,b,", ",", EmptyFields::kKeep), (V{"a", "", "b", ""}));
    EXPECT_EQ(Split("a,,b,", ",", EmptyFields::kSkip), (V{"a", "b"}));
    EXPECT_EQ(Split("", ",", EmptyFields::kSkip), V{});
    EXPECT_EQ(Split("", ",", EmptyFields::kKeep), V{""});
    EXPECT_EQ(Split(",a;b ;", ",; ", EmptyFields::kKeep), (V{"", "a", "b", "", ""}));
    EXPECT_EQ(Split(",a;b ;", ",; ", EmptyFields::kSkip), (V{"a", "b"}));
    EXPECT_TRUE(kest::core::StartsWith("/dev/sda", "/dev/"));
    EXPECT_FALSE(kest::core::StartsWith("/de", "/dev/"));
}
