// What a root reader takes at a fixed name in /tmp: only the plain file root
// itself left there.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_owned_file.h"
#include "support/appliance/appliance.h"

using kest::test::WriteFile;

namespace {

// Plants one kind of entry after another at a fixed name, opens it with QLIBCFileOpenOwned and
// compares the result and errno with a table. Each round clears the name again, so the next plant
// starts from nothing. The steps after the table use the same name for a hard link, a user's file
// and root's own file, now opened for writing with O_TRUNC, where it counts whether the content
// survives. They depend on their order, since each one changes what the one before it left there.
constexpr const char *kName = "/tmp/.owned";
// Beside it: a second name needs the same file system.
constexpr const char *kSecret = "/tmp/secret.key";

TEST(OwnedFile, OnlyRootsOwnPlainFileIsOpened)
{
    struct Case {
        const char *what;
        std::function<void()> plant;
        int error;  // 0: opened
    };
    const Case cases[] = {
        {"root's file", [] { WriteFile(kName, "mine"); }, 0},
        {"missing", [] {}, ENOENT},
        {"a link to root's file", [] { ASSERT_EQ(symlink(kSecret, kName), 0); }, ELOOP},
        {"a dangling link", [] { ASSERT_EQ(symlink("/etc/nothing", kName), 0); }, ELOOP},
        {"another user's file",
         [] {
             WriteFile(kName, "theirs");
             ASSERT_EQ(chown(kName, 65534, 65534), 0);
         },
         EPERM},
        {"root's file its group may write",
         [] {
             WriteFile(kName, "mine");
             // 0664 gives the group the write bit and others only read, so the group's bit alone
             // decides this case; 0646 below is the reverse.
             ASSERT_EQ(chmod(kName, 0664), 0);
         },
         EPERM},
        {"root's file others may write",
         [] {
             WriteFile(kName, "mine");
             ASSERT_EQ(chmod(kName, 0646), 0);
         },
         EPERM},
        {"a FIFO", [] { ASSERT_EQ(mkfifo(kName, 0666), 0); }, EPERM},
        {"a folder", [] { ASSERT_EQ(mkdir(kName, 0755), 0); }, EPERM},
    };
    WriteFile(kSecret, "another share's key");
    // Root's own file with mode 0600: the link case is then refused for being a link, not for what
    // it points to.
    ASSERT_EQ(chmod(kSecret, 0600), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        // A stale errno from planting the entry must not pass for the one the open sets.
        errno = 0;
        int fd = QLIBCFileOpenOwned(kName, O_RDONLY);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << strerror(errno);
            // Zeroed and longer than the four bytes expected, so the text is terminated for the
            // string comparison.
            char text[8] = {};
            EXPECT_EQ(read(fd, text, sizeof text), 4) << "blocking reads again";
            EXPECT_STREQ(text, "mine");
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
            EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
            close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
        // rmdir removes only the folder case. For the others it fails and unlink takes the file,
        // the FIFO or the link itself, never the link's target; in the missing case both fail
        // harmlessly.
        if (rmdir(kName) != 0) {
            unlink(kName);
        }
    }
    // A second name of root's file is root's to read, but never written in
    // place: it could be any of root's files.
    ASSERT_EQ(link(kSecret, kName), 0);
    int linked = QLIBCFileOpenOwned(kName, O_RDONLY);
    EXPECT_GE(linked, 0);
    close(linked);
    errno = 0;
    EXPECT_EQ(QLIBCFileOpenOwned(kName, O_WRONLY | O_TRUNC), -1);
    EXPECT_EQ(errno, EPERM);
    // Both names share one inode, so a truncation made before the refusal would show here as an
    // empty secret.
    EXPECT_EQ(kest::test::ReadFile(kSecret), "another share's key");
    unlink(kName);
    WriteFile(kName, "theirs");
    ASSERT_EQ(chown(kName, 65534, 65534), 0);
    EXPECT_EQ(QLIBCFileOpenOwned(kName, O_WRONLY | O_TRUNC), -1);
    EXPECT_EQ(kest::test::ReadFile(kName), "theirs") << "not emptied";
    // Only the owner changes between the refused open and the one below, so it is the owner that
    // decided.
    ASSERT_EQ(chown(kName, 0, 0), 0);
    int fd = QLIBCFileOpenOwned(kName, O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(kest::test::ReadFile(kName), "");
    unlink(kName);
    EXPECT_EQ(QLIBCFileOpenOwned(kName, O_RDONLY | O_CREAT), -1) << "it never makes the file";
    EXPECT_NE(access(kName, F_OK), 0);
}

}  // namespace
