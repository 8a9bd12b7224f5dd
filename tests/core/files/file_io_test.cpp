// Opening a regular file without following a link or waiting on a FIFO.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_handles.h"
#include "file_io.h"
#include "support/harness/scratch_dir.h"

namespace {

// The rows run in order on one folder: the first empties "file", and the check after the loop
// relies on no later row changing it.
TEST(FileIo, ARegularFileOpensOnlyAsItselfAndNothingElseInItsPlace)
{
    kest::test::ScratchDir dir;
    dir.Write("file", "old");
    dir.Write("target", "kept");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    // O_EXCL makes an existing name fail with EEXIST, while O_TRUNC empties the file it opens.
    const int create = O_WRONLY | O_CREAT | O_EXCL;
    const int replace = O_WRONLY | O_CREAT | O_TRUNC;
    const struct {
        const char *name;
        int flags;
        int error;  // 0: opened
    } cases[] = {
        {"file", replace, 0},
        {"new", create, 0},
        {"file", create, EEXIST},
        {"link", replace, ELOOP},
        {"link", O_RDONLY, ELOOP},
        {"fifo", O_RDONLY, EINVAL},  // opened without waiting for a writer, then refused
        {"fifo", replace, ENXIO},    // no reader: not opened at all
        {"folder", O_RDONLY, EISDIR},
        {"folder", replace, EISDIR},
        {"missing/file", replace, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
        errno = 0;
        const std::string path = dir / c.name;
        kest::core::UniqueFd fd(kest::core::OpenRegularNoFollow(path.c_str(), c.flags, 0600));
        EXPECT_EQ(fd.Valid(), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
            continue;
        }
        // The FIFO rows need an open that does not wait, but a caller that did not ask for
        // O_NONBLOCK must get a descriptor without it.
        int status = fcntl(fd.Get(), F_GETFL);
        EXPECT_EQ(status & O_NONBLOCK, 0) << "left non-blocking";
        EXPECT_NE(fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_EQ(dir.Read("file"), "");
    // A replace that followed "link" would have emptied this file.
    EXPECT_EQ(dir.Read("target"), "kept");
    struct stat st;
    ASSERT_EQ(stat((dir / "new").c_str(), &st), 0);
    // umask can be read only by setting it, so it is set to 0 and put straight back. With a mask
    // of 022, 0600 stays 0600.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0600u & ~mask);

    kest::core::UniqueFd asked(
        kest::core::OpenRegularNoFollow((dir / "file").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(asked.Valid());
    EXPECT_NE(fcntl(asked.Get(), F_GETFL) & O_NONBLOCK, 0) << "asked for";
}

}  // namespace
