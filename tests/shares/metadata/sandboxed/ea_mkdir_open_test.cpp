// Metadata folders, the opening of metadata files and sidecar checks, on
// real volumes with the ACL tool's stand-in.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kest_ea.h"
#include "kest_eas.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"
#include "support/stand-ins/standin_acltool.h"

using kest::test::StandInCalls;

namespace {

const std::string kAclTool = "/usr/kest/bin/kestacltool";

// The folders the ACL tool was run on, by what it was handed: the held
// folder itself ("/proc/self/fd/N"), never a path through the users' folders.
std::vector<std::string> AclRuledFolders(const std::vector<std::string> &paths)
{
    // The descriptor's number differs from call to call, so each call is compared only up to
    // "/proc/self/fd/" and the folder is recognised by the marker left on it.
    const std::string form = kAclTool + " -set-eadir-acl /proc/self/fd/";
    std::vector<std::string> ruled;
    for (const std::string &call : StandInCalls()) {
        EXPECT_EQ(call.compare(0, form.size(), form), 0) << call;
    }
    for (const std::string &path : paths) {
        char value[64] = {};
        // One byte less than the buffer is read, so the zeroed last byte still ends the string. A
        // folder without the marker gives -1 and is passed over.
        if (getxattr(path.c_str(), kest::test::kAclMarker, value, sizeof value - 1) > 0 &&
            std::string(value) == kest::test::kAclEaDirRules) {
            ruled.push_back(path);
        }
    }
    EXPECT_EQ(StandInCalls().size(), ruled.size());
    return ruled;
}

mode_t ModeOf(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permissions with the setuid, setgid and sticky bits, so a
    // folder with an unexpected special bit fails the comparison too.
    return st.st_mode & 07777;
}

class EAFolders : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountImageVolume("/volume1", 16u << 20, "ext4");
        kest::test::InstallAclToolStandIn();
        ASSERT_EQ(mkdir("/volume1/s", 0755), 0);
        // With this mask a plain mkdir with 0777 gives 0755, so a mode of 0777 shows that it was
        // set apart from the creation.
        umask(022);
    }
};

}  // namespace

TEST_F(EAFolders, AFolderIsMadeOnceWithTheMetadataRules)
{
    ASSERT_EQ(EAMkdirOne("/volume1/s/@eaDir"), 0);
    // The second call succeeds on the folder that is there and does not run the tool again: the
    // count below allows one call for one path.
    ASSERT_EQ(EAMkdirOne("/volume1/s/@eaDir"), 0);
    EXPECT_EQ(AclRuledFolders({"/volume1/s/@eaDir"}),
              std::vector<std::string>{"/volume1/s/@eaDir"});
    EXPECT_EQ(ModeOf("/volume1/s/@eaDir"), 0777u) << "whatever the umask";
    char value[32];
    EXPECT_EQ(EAXattrGet("/volume1/s/@eaDir", KEST_EA_FINDER_INFO, value, sizeof value), -1)
        << "only HFS+ folders are marked invisible";

    // A missing parent is a failure here, since EAMkdirOne makes a single level; EAMkdir is the
    // one that makes the levels above.
    const struct {
        const char *path;
        int code;
    } failures[] = {
        {"/volume1/missing/@eaDir", QLIB_ERR_MKDIR_FAILED},
        {nullptr, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &f : failures) {
        EXPECT_EQ(EAMkdirOne(f.path), -1);
        EXPECT_EQ(QLIBCErrGet(), f.code);
    }
    // Reinstalled to fail, the tool turns a folder that could be created into a failed call with
    // its own error code, apart from that of a failed mkdir.
    kest::test::InstallAclToolStandIn(3);
    EXPECT_EQ(EAMkdirOne("/volume1/s/other"), -1) << "the tool's failure is the folder's";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
}

TEST_F(EAFolders, OnHfsPlusTheFolderIsMarkedInvisible)
{
    kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "hfsplus", "/dev/sdq1"});
    ASSERT_EQ(EAMkdirOne("/volumeUSB1/usbshare/@eaDir"), 0);
    unsigned char info[64] = {};
    // The value's own length comes back, 32, not the 64 bytes the buffer offers.
    ASSERT_EQ(EAXattrGet("/volumeUSB1/usbshare/@eaDir", KEST_EA_FINDER_INFO, info, sizeof info),
              32);
    for (int i = 0; i < 32; ++i) {
        // Byte 8 alone carries a flag; a stray value in one of the other 31 bytes would be a
        // failure.
        EXPECT_EQ(info[i], i == 8 ? 0x40 : 0) << i;
    }
}

TEST_F(EAFolders, AnyCallerMakesThemAsRootBesideTheParentWhenAsked)
{
    ASSERT_EQ(mkdir("/volume1/s/d", 0755), 0);
    // Only the effective user changes. The real one stays root, which is what lets the process
    // return to user 0 below.
    ASSERT_EQ(seteuid(1024), 0);
    // Neither "@eaDir" nor "f" exists yet, so one call has to make two levels, and the tool is
    // expected on both.
    int rc = EAMkdir(1, "/volume1/s/d/@eaDir/f");
    uid_t after = geteuid();
    // Root comes back before the result is looked at, since a failed assertion leaves the test at
    // once and would leave the process running as user 1024.
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(rc, 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(after, 1024u) << "the caller's user comes back";
    struct stat st;
    ASSERT_EQ(stat("/volume1/s/d/@eaDir/f", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(AclRuledFolders({"/volume1/s/d/@eaDir", "/volume1/s/d/@eaDir/f"}),
              (std::vector<std::string>{"/volume1/s/d/@eaDir", "/volume1/s/d/@eaDir/f"}));
    // A path without a slash names no parent folder and is refused.
    EXPECT_EQ(EAMkdir(1, "nofolder"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // A folder in "/": its parent is "/", not the empty path.
    EXPECT_EQ(EAMkdir(1, "/top"), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(stat("/top", &st), 0);
}

TEST_F(EAFolders, AStreamOpenedForWritingIsReadBackByAnotherProcess)
{
    kest::test::WriteFile("/volume1/s/f", "data");
    // Creating the stream makes "@eaDir" on the way, which accounts for the one tool run.
    int fd = EAOpen(KEST_EA_TYPE_STREAM, "/volume1/s/f", KEST_EA_STREAM, O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(AclRuledFolders({"/volume1/s/@eaDir"}),
              std::vector<std::string>{"/volume1/s/@eaDir"});
    KEST_EAS_HANDLE *writer = KESTEASOpen(fd, KEST_EAS_LOCK_WRITE);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(KESTEASWrite(writer, "user.comment", "hello", 5, 0, 0), 5);
    // The write lock is lowered to a shared one before the fork, so that the child's reader can
    // take its own lock while this handle stays open.
    ASSERT_EQ(KESTEASLockSet(writer, KEST_EAS_LOCK_READ), 0);

    pid_t child = fork();
    if (child == 0) {
        // The child opens the stream anew, so it reads what reached the file and not the parent's
        // handle.
        int own = EAOpen(KEST_EA_TYPE_STREAM, "/volume1/s/f", KEST_EA_STREAM, O_RDONLY);
        KEST_EAS_HANDLE *reader = own < 0 ? nullptr : KESTEASOpen(own, KEST_EAS_LOCK_READ);
        int index = reader == nullptr ? -1 : KESTEASSearch(reader, "user.comment");
        char value[8] = {};
        // The order of the tests matters: a failed open or search leaves the index at -1, and the
        // entries are then not touched.
        bool same = index >= 0 && reader->pEntries[index].length == 5 &&
                    pread(own, value, 5, reader->pEntries[index].offset) == 5 &&
                    std::string(value) == "hello";
        // A writer is refused while the first process reads.
        KEST_EAS_HANDLE *second = own < 0 ? nullptr : KESTEASOpen(own, KEST_EAS_LOCK_WRITE);
        // The exit code is the child's only report, as failures recorded in its copy of the test
        // would be lost. _exit also keeps it from running on into the parent's part of the test
        // and its cleanup. The error code is read after the refused write lock, so it belongs to
        // that call.
        _exit(same && second == nullptr && QLIBCErrGet() == QLIB_ERR_LOCK_FAILED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so a normal exit is required first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Closing the handle does not close the descriptor, which the caller opened and closes itself.
    EXPECT_EQ(KESTEASClose(writer), 0);
    close(fd);
    EXPECT_EQ(kest::test::ReadFile("/volume1/s/f"), "data");
    EXPECT_EQ(StandInCalls().size(), 1u) << "the folder was there for the second open";
}

TEST_F(EAFolders, AMissingStreamIsConvertedFromTheOlderLayoutBeforeTheSecondTry)
{
    kest::test::WriteFile("/volume1/s/f", "data");
    // In the older layout each attribute is a file named after it, in a folder named after the
    // user's file.
    kest::test::WriteFile("/volume1/s/@eaDir/f/user.comment", "converted");
    // Opened without O_CREAT, so the stream can only be there because the older layout was
    // converted.
    int fd = EAOpen(KEST_EA_TYPE_STREAM, "/volume1/s/f", KEST_EA_STREAM, O_RDONLY);
    ASSERT_GE(fd, 0) << std::hex << QLIBCErrGet();
    KEST_EAS_HANDLE *stream = KESTEASOpen(fd, KEST_EAS_LOCK_READ);
    ASSERT_NE(stream, nullptr);
    int index = KESTEASSearch(stream, "user.comment");
    ASSERT_GE(index, 0);
    char text[16] = {};
    // "converted" has 9 characters, and the zeroed buffer of 16 leaves the text terminated for the
    // comparison.
    ASSERT_EQ(pread(fd, text, stream->pEntries[index].length, stream->pEntries[index].offset), 9);
    EXPECT_STREQ(text, "converted");
    KESTEASClose(stream);
    close(fd);
    EXPECT_FALSE(kest::test::Exists("/volume1/s/@eaDir/f")) << "the older layout is gone";
    // The older layout is laid down again beside the stream now present. Its survival shows that
    // the conversion hangs on the stream's absence.
    kest::test::WriteFile("/volume1/s/@eaDir/f/user.later", "x");
    fd = EAOpen(KEST_EA_TYPE_STREAM, "/volume1/s/f", KEST_EA_STREAM, O_RDONLY);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(kest::test::Exists("/volume1/s/@eaDir/f/user.later"))
        << "only a missing stream is converted";

    // Nothing to convert: the open fails as a missing file; the per-file
    // folder layout is never converted.
    errno = 0;
    EXPECT_EQ(EAOpen(KEST_EA_TYPE_STREAM, "/volume1/s/g", KEST_EA_STREAM, O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    // This type puts the data at "@eaDir/g/KEST:Resource", one level deeper than a stream, and
    // needs no file "g" on the volume.
    int dirFd = EAOpen(KEST_EA_TYPE_DIR, "/volume1/s/g", "KEST:Resource", O_RDWR | O_CREAT);
    ASSERT_GE(dirFd, 0);
    close(dirFd);
    EXPECT_TRUE(kest::test::Exists("/volume1/s/@eaDir/g/KEST:Resource"));
    EXPECT_EQ(ModeOf("/volume1/s/@eaDir/g"), 0777u);

    errno = 0;
    // O_CREAT does not help here: for this kind the open still reports a missing file.
    EXPECT_EQ(
        EAOpenByKind(1, "/volume1/s/g", KEST_EA_STREAM, O_RDONLY | O_CREAT, KEST_EA_KIND_DOUBLE),
        -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(EAOpenByKind(1, "/volume1/s/g", KEST_EA_STREAM, O_RDONLY, 5), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(EAFolders, ASidecarIsValidOnlyWithTheMagicAndItsFile)
{
    // The length is given because the text starts with a zero byte; taken as a C string it would
    // be empty.
    std::string magic("\x00\x05\x16\x07rest", 8);
    kest::test::WriteFile("/volume1/s/f", "");
    kest::test::WriteFile("/volume1/s/._f", magic);
    kest::test::WriteFile("/volume1/s/._orphan", magic);
    kest::test::WriteFile("/volume1/s/._plain", "text");
    kest::test::WriteFile("/volume1/s/._", magic);
    kest::test::WriteFile("/volume1/s/._short", std::string("\x00\x05", 2));
    // The checks run in order: the "._" prefix (-2), the magic (-3), then the file beside it (-4).
    // So "._missing", which has neither content nor file, gives -3, and "._orphan" with its good
    // magic gets as far as -4. A bare "._" has the magic but names no file, which is also -4.
    const struct {
        const char *path;
        int result;
    } cases[] = {
        {"/volume1/s/._f", 0},        {"/volume1/s/f", -2},
        {"/volume1/s/._plain", -3},   {"/volume1/s/._short", -3},
        {"/volume1/s/._missing", -3}, {"/volume1/s/._orphan", -4},
        {"/volume1/s/._", -4},        {nullptr, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "null");
        EXPECT_EQ(EACheckADFile(c.path), c.result);
    }
    ASSERT_EQ(chdir("/volume1/s"), 0);
    EXPECT_EQ(EACheckADFile("._f"), 0) << "a name alone lies in the working directory";
    // A process standing in a folder keeps its volume busy, so it steps out of "/volume1" again.
    ASSERT_EQ(chdir("/"), 0);
}
