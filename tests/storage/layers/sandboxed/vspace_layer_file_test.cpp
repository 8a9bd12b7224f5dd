// The layer status file: lines written, read and removed under its lock, the
// archive copy, and the lookups built on it.

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "storage/sandboxed/vspace_fixture.h"
#include "support/appliance/appliance.h"
#include "support/harness/container_view.h"
#include "support/harness/step_cut.h"
#include "support/appliance/lock_holder.h"
#include "support/appliance/planted_names.h"
#include "support/harness/syslog_capture.h"
#include "support/harness/text_match.h"

namespace {

using kest::test::Exists;
using kest::test::Hash;
using kest::test::kArchiveFile;
using kest::test::kStatusFile;
using kest::test::LayerFileTest;
using kest::test::ReadFile;
using kest::test::SpaceRecord;
using kest::test::WriteFile;
using Items = std::map<std::string, std::string>;

// Both lines show the order in which items are written: SPACE first, the layers after it,
// REFERENCE last, all inside one pair of quotes. Tests compare whole file contents with them, so a
// change of order or quoting shows up in many tests at once.
const char *const kU2Line =
    "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n";
const char *const kU3Line =
    "U3=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume3\"\n";

using LayerFile = LayerFileTest;

// The steps share one status file and build on each other: U2 is written, U3 is added behind it,
// U2 is taken out, the file is unlinked and then laid anew.
TEST_F(LayerFile, SetWritesOneQuotedLinePerSpaceAndArchivesTheFile)
{
    // REFERENCE is given first here, yet the expected line starts with SPACE: the order in the
    // file comes from the writer, not from the caller.
    Hash four{{"REFERENCE", "/volume1"},
              {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"},
              {"SPACE", "/dev/md2"},
              {"HA", "/dev/drbd2"}};
    ASSERT_EQ(KESTVirtualSpaceLayerSet("U2", four.p), 0);
    EXPECT_EQ(Status(), kU2Line);
    EXPECT_EQ(ReadFile(kArchiveFile), kU2Line);

    Hash other{
        {"SPACE", "/dev/md3"}, {"FCACHE", "/dev/mapper/cachedev_0"}, {"REFERENCE", "/volume3"}};
    // A key that has no line yet is added behind the others, so U2 keeps its place and both the
    // earlier line and the new one must be there.
    ASSERT_EQ(KESTVirtualSpaceLayerSet("U3", other.p), 0);
    EXPECT_EQ(Status(), std::string(kU2Line) + kU3Line);

    // A record of a space without layers removes its line; a second time
    // there is no line left, which is no failure.
    Hash two{{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(KESTVirtualSpaceLayerSet("U2", two.p), 0);
        EXPECT_EQ(Status(), kU3Line);
        EXPECT_EQ(ReadFile(kArchiveFile), kU3Line);
    }
    // Nor is having no file at all, and none is made.
    unlink(kStatusFile);
    EXPECT_EQ(KESTVirtualSpaceLayerSet("U2", two.p), 0);
    EXPECT_FALSE(Exists(kStatusFile));
    // The unlink above took U3's line with it. It is put back so that the next step would show an
    // unwanted removal.
    WriteStatus(kU3Line);

    // An empty hash writes nothing.
    Hash empty;
    // An empty hash and a hash of SPACE and REFERENCE alone both carry no layer, but only the
    // latter takes the line out. Here U3's line has to survive.
    EXPECT_EQ(KESTVirtualSpaceLayerSet("U3", empty.p), 0);
    EXPECT_EQ(Status(), kU3Line);
}

TEST_F(LayerFile, ALineReadBackWithoutLayersIsWrittenNotRemoved)
{
    WriteStatus(kU2Line);
    Hash hash;
    // Get adds a UUID item to those of the line. After the two removals below, the hash holds
    // SPACE, REFERENCE and UUID, while the hash that makes Set drop a line in the test above holds
    // just SPACE and REFERENCE.
    ASSERT_EQ(KESTVirtualSpaceLayerGet(kStatusFile, "/dev/md2", &hash.p), 0);
    QLIBCSzHashRemoveKey(hash.p, "HA");
    QLIBCSzHashRemoveKey(hash.p, "SNAPSHOT_ORG");
    // The outcome is a line without layers, not a missing line, so a caller who reads, edits and
    // writes back keeps the space in the file.
    ASSERT_EQ(KESTVirtualSpaceLayerSet("U2", hash.p), 0);
    EXPECT_EQ(Status(), "U2=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n");
}

TEST_F(LayerFile, AChangeWhoseArchiveFailsFailsButStands)
{
    // Taking the directory away makes the archive copy fail while the status file in /tmp can
    // still be written. rmdir removes an empty directory only, so this works as long as nothing
    // was put there before.
    rmdir("/etc/space");
    Hash hash{{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd2"}, {"REFERENCE", "/volume1"}};
    // The -1 tells of the archive alone. The line is already in the status file by then, so a
    // caller must not read this result as "nothing changed".
    EXPECT_EQ(KESTVirtualSpaceLayerSet("U2", hash.p), -1);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "virtual_space_layer_set.cpp:%d failed to archive layer file for space[U2]. "
        "[0x8100 virtual_space_layer_open.cpp:%d]"));
    EXPECT_EQ(Status(), "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,REFERENCE:/volume1\"\n");
    // The second argument asks for the archive copy. The line is gone although the copy fails, and
    // the file stays behind empty.
    EXPECT_EQ(KESTVirtualSpaceLayerDelete("U2", 1), -1);
    EXPECT_EQ(Status(), "");
    // Without the archive flag nothing is copied.
    WriteStatus(kU2Line);
    // With the flag at 0 the missing directory no longer matters, and the same removal succeeds.
    EXPECT_EQ(KESTVirtualSpaceLayerDelete("U2", 0), 0);
    EXPECT_EQ(Status(), "");
}

TEST_F(LayerFile, TheArchiveIsReplacedWholeAndACutKeepsTheLastOne)
{
    // The archive is the one layer list a boot finds: a cut while it is
    // written leaves the last one, never a part, and it is never written in
    // place.
    WriteFile(kArchiveFile, "older\n");
    // The mode is set apart from a usual 0644 so that the check at the end can tell a mode taken
    // over from the old archive from a default one.
    ASSERT_EQ(chmod(kArchiveFile, 0600), 0);
    WriteStatus(std::string(kU2Line) + kU3Line);
    // The wait status has to show an end by signal. A run that got to its end would have exited
    // normally, and the old text read next would say nothing about a cut.
    EXPECT_TRUE(WIFSIGNALED(kest::test::RunStepCutAt(KESTVirtualSpaceLayerArchive, 10)))
        << "the cut came before the archive was written";
    EXPECT_EQ(ReadFile(kArchiveFile), "older\n");

    const std::string old = std::string(kArchiveFile) + ".before";
    // The hard link keeps the old inode within reach. Had the archive been rewritten in place,
    // both names would show the new lines; since a new file takes over the name, the second name
    // still reads "older".
    ASSERT_EQ(link(kArchiveFile, old.c_str()), 0);
    ASSERT_EQ(KESTVirtualSpaceLayerArchive(), 0);
    EXPECT_EQ(ReadFile(kArchiveFile), std::string(kU2Line) + kU3Line);
    EXPECT_EQ(ReadFile(old), "older\n");
    struct stat st = {};
    ASSERT_EQ(stat(kArchiveFile, &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so the new file may carry nothing
    // beyond the 0600 of the one it replaced.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "its mode stays";
    unlink(old.c_str());
}

TEST_F(LayerFile, DeleteRemovesAKeysLinesOrTheWholeFile)
{
    // U2 has two lines, around U3's. One Delete must remove both, since stopping at the first
    // match would leave the last line.
    WriteStatus(std::string(kU2Line) + kU3Line + kU2Line);
    EXPECT_EQ(KESTVirtualSpaceLayerDelete("U2", 1), 0);
    EXPECT_EQ(Status(), kU3Line);
    EXPECT_EQ(ReadFile(kArchiveFile), kU3Line);
    // A key without a line leaves the file as it is.
    EXPECT_EQ(KESTVirtualSpaceLayerDelete("U9", 0), 0);
    EXPECT_EQ(Status(), kU3Line);
    // A null key stands for the whole file: it is unlinked, not emptied.
    EXPECT_EQ(KESTVirtualSpaceLayerDelete(nullptr, 0), 0);
    EXPECT_FALSE(Exists(kStatusFile));
    // The file is gone by now. Removing a key from it is no failure, even with the archive flag
    // set.
    EXPECT_EQ(KESTVirtualSpaceLayerDelete("U3", 1), 0);
}

TEST_F(LayerFile, GetFindsTheLineOfADeviceByItsSpaceItem)
{
    // The line of /dev/md20 stands ahead of that of /dev/md2, so a search that compared only the
    // beginning would return U1 for /dev/md2. In U7 the SPACE item comes second, which must not
    // keep the line from being found.
    WriteStatus(std::string("# comment\n") +
                "U1=\"SPACE:/dev/md20,HA:/dev/drbd20,REFERENCE:/volume20\"\n"
                "U4=SPACE:/dev/md4,REFERENCE:/volume4\n"  // unquoted
                "U5=\"SPACE:/dev/md5\"\n"                 // no comma after SPACE
                "U6=\"SPACE:/dev/md6,bad\"\n" +           // broken
                kU2Line +
                "U7=\"REFERENCE:/volume7,SPACE:/dev/md7,HA:a:b\"\n");
    // The items are what the hash holds after the call, on failure too: for /dev/md6 the SPACE
    // item read before the broken piece stays in. The error counts only where the result is not 0.
    // "/dev/md" is the beginning of several devices here and must match none of them.
    struct Case {
        const char *device;
        int result;
        int error;
        Items items;
    } cases[] = {
        {"/dev/md2",
         0,
         0,
         {{"SPACE", "/dev/md2"},
          {"HA", "/dev/drbd2"},
          {"SNAPSHOT_ORG", "/dev/mapper/vol1-origin"},
          {"REFERENCE", "/volume1"},
          {"UUID", "U2"}}},
        {"/dev/md7",
         0,
         0,
         {{"SPACE", "/dev/md7"}, {"HA", "a:b"}, {"REFERENCE", "/volume7"}, {"UUID", "U7"}}},
        {"/dev/md6", -1, QLIB_ERR_BAD_FORMAT, {{"SPACE", "/dev/md6"}}},
        {"/dev/md4", -1, QLIB_ERR_NOT_FOUND, {}},
        {"/dev/md5", -1, QLIB_ERR_NOT_FOUND, {}},
        {"/dev/md", -1, QLIB_ERR_NOT_FOUND, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        // Each case gets its own hash, so the pairs compared below were put there by this call.
        Hash hash;
        EXPECT_EQ(KESTVirtualSpaceLayerGet(kStatusFile, c.device, &hash.p), c.result);
        if (c.result != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.error);
        }
        EXPECT_EQ(kest::test::Pairs(hash.p), c.items);
    }
    // No file: not found, and nothing to say about it.
    size_t logged = kest::test::SyslogTexts().size();
    Hash hash;
    EXPECT_EQ(KESTVirtualSpaceLayerGet("/tmp/none", "/dev/md2", &hash.p), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
    EXPECT_EQ(kest::test::SyslogTexts().size(), logged);
}

TEST_F(LayerFile, TheLayerMaskCountsTheLayersWithADevice)
{
    // U4 names HA with an empty device, which sets no bit, so its mask is 0 like that of a space
    // without a line.
    WriteStatus(std::string(kU2Line) + kU3Line + "U4=\"SPACE:/dev/md4,HA:,REFERENCE:/volume4\"\n");
    // The value is a bit mask and not a number of layers: /dev/md2 with HA and SNAPSHOT_ORG gives
    // 6, not 2, and /dev/md3 with FCACHE alone gives 1.
    struct Case {
        const char *device;
        int mask;
    } cases[] = {{"/dev/md2", 6}, {"/dev/md3", 1}, {"/dev/md4", 0}, {"/dev/md9", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        // No line has /volume9 as its REFERENCE, so the line can be found only by the record's
        // device.
        SpaceRecord space(c.device, "/volume9");
        // Starting at -1 tells a mask that was set to 0 from one that was not written at all.
        int mask = -1;
        EXPECT_EQ(KESTVirtualSpaceLayerNumGet(space.p, &mask), 0);
        EXPECT_EQ(mask, c.mask);
    }
    SpaceRecord space("/dev/md2", "/volume1");
    EXPECT_EQ(KESTVirtualSpaceLayerNumGet(space.p, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(LayerFile, TheLayerOfASpaceIsFoundByItsSpacePathOrItsDevice)
{
    // The last line has no line end.
    WriteStatus(std::string(kU2Line) +
                "U3=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume3\"");
    // Two errors keep two cases apart. QLIB_ERR_NOT_FOUND means the space has a line but not that
    // layer, as FCACHE of /volume1; QLIB_ERR_NO_SUCH_ENTRY means no line is that space's, as
    // /volume9. In the third case the path gives U3 and the device U2, and the answer is U3's
    // cache device.
    struct Case {
        int type;
        const char *spacePath;
        const char *devPath;
        int result;
        int error;
        const char *device;
    } cases[] = {
        {VSPACE_TYPE_HA, "/volume1", nullptr, 0, 0, "/dev/drbd2"},
        {VSPACE_TYPE_SNAPSHOT_ORG, nullptr, "/dev/md2", 0, 0, "/dev/mapper/vol1-origin"},
        {VSPACE_TYPE_FCACHE, "/volume3", "/dev/md2", 0, 0, "/dev/mapper/cachedev_0"},
        {VSPACE_TYPE_FCACHE, "/volume1", nullptr, -1, QLIB_ERR_NOT_FOUND, ""},
        {VSPACE_TYPE_HA, "/volume9", nullptr, -1, QLIB_ERR_NO_SUCH_ENTRY, ""},
        // The space path names the space when both are given.
        {VSPACE_TYPE_HA, "/volume9", "/dev/md2", -1, QLIB_ERR_NO_SUCH_ENTRY, ""},
        {8, "/volume1", nullptr, -1, QLIB_ERR_BAD_PARAMETER, ""},
        {VSPACE_TYPE_HA, nullptr, nullptr, -1, QLIB_ERR_BAD_PARAMETER, ""},
    };
    for (const Case &c : cases) {
        // Building a std::string from a null pointer is undefined, so a missing path is shown as
        // "-".
        SCOPED_TRACE(std::to_string(c.type) + " " + (c.spacePath ? c.spacePath : "-") + " " +
                     (c.devPath ? c.devPath : "-"));
        VSPACE_PATH_QUERY query{c.spacePath, c.devPath};
        // The buffer starts empty, and the failing cases expect it empty still: no half result is
        // left in it.
        char device[128] = "";
        EXPECT_EQ(KESTVirtualSpaceLayerPathGet(c.type, &query, device, sizeof device), c.result);
        if (c.result != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.error);
        }
        EXPECT_STREQ(device, c.device);
    }
}

TEST_F(LayerFile, TheSpaceOfAnyOfItsDevicesOrItsPath)
{
    // The broken line comes first, so the later spaces are found only if the scan goes on past it.
    WriteStatus("U6=\"SPACE:/dev/md6,bad\"\n" + std::string(kU2Line) + kU3Line);
    // Any item's value leads to the space: its origin, its HA device, its reference or the device
    // itself. The whole value is compared, so "/dev/drbd" does not find "/dev/drbd2".
    struct Case {
        const char *text;
        int result;
        const char *space;
    } cases[] = {
        {"/dev/mapper/vol1-origin", 0, "/dev/md2"},
        {"/dev/drbd2", 0, "/dev/md2"},
        {"/volume3", 0, "/dev/md3"},
        {"/dev/md3", 0, "/dev/md3"},
        {"/dev/md6", -1, ""},  // its line does not parse: passed over
        {"/dev/drbd", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char space[128] = "";
        EXPECT_EQ(KESTVirtualSpaceLayerSpacePathGet(c.text, space, sizeof space), c.result);
        if (c.result != 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NO_SUCH_ENTRY);
        }
        EXPECT_STREQ(space, c.space);
    }
    // The broken line is passed over but not in silence: the scan logs the entry without its key
    // and quotes.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "vspace_layer_file.cpp:%d failed to parse config entry: [SPACE:/dev/md6,bad] "
        "[0x4000 virtual_space_layer_entry_parse.cpp:%d]"));
}

TEST_F(LayerFile, TheWholeFileScansFailOnABrokenLineOrWithoutTheFile)
{
    char device[128] = "";
    VSPACE_PATH_QUERY query{"/volume1", nullptr};
    // U2's line would answer the query, but the broken line before it ends this scan with an
    // error, whereas the lookup in the test above goes on past the same line.
    WriteStatus("U6=\"SPACE:/dev/md6,bad\"\n" + std::string(kU2Line));
    EXPECT_EQ(KESTVirtualSpaceLayerPathGet(VSPACE_TYPE_HA, &query, device, sizeof device), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION_FAILED);
    unlink(kStatusFile);
    // A missing file gives QLIB_ERR_OPERATION and a broken line QLIB_ERR_OPERATION_FAILED, so
    // callers can tell them apart. KESTVirtualSpaceLayerGet reports a missing file as
    // QLIB_ERR_NOT_FOUND instead.
    EXPECT_EQ(KESTVirtualSpaceLayerPathGet(VSPACE_TYPE_HA, &query, device, sizeof device), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    EXPECT_EQ(KESTVirtualSpaceLayerSpacePathGet("/dev/drbd2", device, sizeof device), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPERATION);
    // The file is still missing here, yet the error is that of the parameter: a buffer of size 0
    // is refused before the file is opened.
    EXPECT_EQ(KESTVirtualSpaceLayerPathGet(VSPACE_TYPE_HA, &query, device, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(LayerFile, ASpaceRecordGetsItsTopLayerAndItsOrigin)
{
    // U4 has an HA device below an empty SNAPSHOT_ORG. The top is chosen by which layer is named
    // last in the order, not by which has a device, so its top is empty and not /dev/drbd4.
    WriteStatus(std::string(kU2Line) + kU3Line +
                "U4=\"SPACE:/dev/md4,HA:/dev/drbd4,SNAPSHOT_ORG:,REFERENCE:/volume4\"\n"
                "U5=\"SPACE:/dev/md5,REFERENCE:/volume5\"\n"
                "U6=\"SPACE:/dev/md6,bad\"\n");
    // A space without layers or without a line is a success with both fields empty. Only the line
    // that does not parse gives -1.
    struct Case {
        const char *device;
        int result;
        const char *top;
        const char *origin;
    } cases[] = {
        {"/dev/md2", 0, "/dev/mapper/vol1-origin", "/dev/mapper/vol1-origin"},
        {"/dev/md3", 0, "/dev/mapper/cachedev_0", ""},
        // An empty device still counts as the top.
        {"/dev/md4", 0, "", ""},
        {"/dev/md5", 0, "", ""},
        {"/dev/md9", 0, "", ""},
        {"/dev/md6", -1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        SpaceRecord space(c.device, "/volume9");
        // The old text in both fields shows that they are cleared in every case, on failure as
        // well: a record never keeps the layers of an earlier check.
        snprintf(space.p->szTopLayerDev, sizeof space.p->szTopLayerDev, "stale");
        snprintf(space.p->szSnapshotOrgDev, sizeof space.p->szSnapshotOrgDev, "stale");
        EXPECT_EQ(KESTVirtualSpaceInfoCheck(space.p), c.result);
        EXPECT_STREQ(space.p->szTopLayerDev, c.top);
        EXPECT_STREQ(space.p->szSnapshotOrgDev, c.origin);
    }
    EXPECT_EQ(KESTVirtualSpaceInfoCheck(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

TEST_F(LayerFile, ASpaceWithoutALineGetsTheRecordOfNoLayers)
{
    SpaceRecord space("/dev/md2", "/volume1");
    char *uuid = nullptr;
    PQLIBSZHASH hash = nullptr;
    // With no line to read, the uuid and the two items come from the record itself. A hash of just
    // SPACE and REFERENCE is also what makes KESTVirtualSpaceLayerSet drop a line.
    ASSERT_EQ(KESTVirtualSpaceCommonInputGet(space.p, &uuid, &hash), 0);
    EXPECT_STREQ(uuid, "U2");
    EXPECT_EQ(kest::test::Pairs(hash), (Items{{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}}));
    // The uuid and the hash belong to the caller, who gives both back in one call.
    KESTVirtualSpaceCommonInputFree(uuid, hash);

    // Without a uuid: the hash alone is had, both together fail.
    SpaceRecord bare("/dev/md2", "/volume1", SPACE_TYPE_VOLUME, nullptr);
    // Cleared first, so that a hash found after the call can only be one it made.
    hash = nullptr;
    EXPECT_EQ(KESTVirtualSpaceCommonInputGet(bare.p, nullptr, &hash), 0);
    EXPECT_NE(hash, nullptr);
    // The hash comes in set from the call before, and the failure still leaves both outputs null.
    EXPECT_EQ(KESTVirtualSpaceCommonInputGet(bare.p, &uuid, &hash), -1);
    EXPECT_EQ(hash, nullptr);
    EXPECT_EQ(uuid, nullptr);
}

TEST_F(LayerFile, ALockHeldElsewhereFailsAChangeAfter201Attempts)
{
    WriteStatus(kU3Line);
    // The lock file is laid before the holder starts, so that the holder and the code under test
    // lock the same file.
    WriteFile(VSPACE_LAYER_LOCK_FILE, "");
    Hash hash{{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd2"}, {"REFERENCE", "/volume1"}};
    {
        kest::test::LockHolder holder(VSPACE_LAYER_LOCK_FILE, LOCK_EX);
        EXPECT_EQ(KESTVirtualSpaceLayerSet("U2", hash.p), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
        // There is one pause of 50 for each of the 201 attempts, the last one included. The pauses
        // are recorded, so their number can be compared.
        EXPECT_EQ(kest::test::LockPauses(), std::vector<unsigned>(201, 50));
        int logged = 0;
        // Each attempt logs its own line. The text is that of EAGAIN, which a non-blocking flock
        // gives while somebody else holds the lock.
        for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
            logged += kest::test::PartMatch(text,
                                            "failed to lock /tmp/vspace_layer.lock, "
                                            "errno=Resource temporarily unavailable$");
        }
        EXPECT_EQ(logged, 201);
        // The lock comes before any write, so a change that never got it leaves the file as it
        // was.
        EXPECT_EQ(Status(), kU3Line);
        // A reader waits for a writer too.
        Hash read;
        EXPECT_EQ(KESTVirtualSpaceLayerGet(kStatusFile, "/dev/md3", &read.p), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
    }
    // The holder is gone, and with it its lock.
    kest::test::LockPauses().clear();
    EXPECT_EQ(KESTVirtualSpaceLayerSet("U2", hash.p), 0);
    EXPECT_TRUE(kest::test::LockPauses().empty());
    EXPECT_EQ(Status(),
              std::string(kU3Line) + "U2=\"SPACE:/dev/md2,HA:/dev/drbd2,REFERENCE:/volume1\"\n");

    // Readers share the lock.
    kest::test::LockHolder reader(VSPACE_LAYER_LOCK_FILE, LOCK_SH);
    Hash read;
    EXPECT_EQ(KESTVirtualSpaceLayerGet(kStatusFile, "/dev/md3", &read.p), 0);
    EXPECT_TRUE(kest::test::LockPauses().empty());
}

TEST_F(LayerFile, TheLockFileIsRootsOwnNeitherFollowedNorEmptied)
{
    WriteFile(VSPACE_LAYER_LOCK_FILE, "held by someone\n", 0600);
    FILE *handle = nullptr;
    ASSERT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &handle), 0);
    // Not even a shared lock can be had, so the one taken is exclusive. After the unlock an
    // exclusive one can be had, so nothing at all is left held.
    EXPECT_FALSE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_SH));
    KESTVirtualSpaceLayerUnlock(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_EX));
    // The text is still there: an existing lock file is opened without being emptied.
    EXPECT_EQ(ReadFile(VSPACE_LAYER_LOCK_FILE), "held by someone\n");

    unlink(VSPACE_LAYER_LOCK_FILE);
    // Where no lock file is, a shared request makes one too, with mode 0644.
    ASSERT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_SHARED, &handle), 0);
    KESTVirtualSpaceLayerUnlock(&handle);
    struct stat st;
    ASSERT_EQ(stat(VSPACE_LAYER_LOCK_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A link, or another user's file (whose owner could hold its lock for
    // ever), is put aside for a fresh lock file of root's.
    WriteFile("/tmp/target", "precious\n");
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "another user's file");
        // The round before left root's fresh file at this name, and symlink would fail with EEXIST
        // on it.
        kest::test::ClearName(VSPACE_LAYER_LOCK_FILE);
        if (link) {
            ASSERT_EQ(symlink("/tmp/target", VSPACE_LAYER_LOCK_FILE), 0);
        } else {
            WriteFile(VSPACE_LAYER_LOCK_FILE, "");
            ASSERT_EQ(chown(VSPACE_LAYER_LOCK_FILE, 65534, 65534), 0);
        }
        // flock belongs to the inode, not to the name. This holder locks what lies at the name
        // now, so the Lock below can succeed only on another, fresh file.
        kest::test::LockHolder users(VSPACE_LAYER_LOCK_FILE, LOCK_EX);
        ASSERT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &handle), 0);
        EXPECT_TRUE(kest::test::RootsOwnFileAt(VSPACE_LAYER_LOCK_FILE));
        EXPECT_FALSE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_SH));
        KESTVirtualSpaceLayerUnlock(&handle);
        // The link's target keeps its text in both rounds: nothing was written through the link,
        // and it was not cut to nothing on opening.
        EXPECT_EQ(ReadFile("/tmp/target"), "precious\n");
    }
    EXPECT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// Another process of root's may have made the lock file under umask 0, and
// may hold it, as may one that reached it by a second name: root's own file
// is the lock as it stands, whatever its mode and names, never put aside
// for a fresh one that would lock nobody out.
TEST_F(LayerFile, RootsOwnLockFileOfAnyModeOrNamesIsTheLockAsItStands)
{
    const char *second = "/tmp/.kest-layer-lock";
    // Each lay function makes the lock file in one of the two states. They capture nothing, which
    // lets them convert to plain function pointers, so the second name is passed in as an
    // argument.
    const struct {
        const char *what;
        void (*lay)(const char *second);
    } cases[] = {
        {"made under umask 0",
         [](const char *) {
             WriteFile(VSPACE_LAYER_LOCK_FILE, "", 0666);
             // The mode given at creation is cut by the umask, so 0666 is set once more
             // explicitly.
             ASSERT_EQ(chmod(VSPACE_LAYER_LOCK_FILE, 0666), 0);
         }},
        {"with a second name",
         [](const char *second) {
             WriteFile(VSPACE_LAYER_LOCK_FILE, "");
             ASSERT_EQ(link(VSPACE_LAYER_LOCK_FILE, second), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kest::test::ClearName(VSPACE_LAYER_LOCK_FILE);
        unlink(second);
        c.lay(second);
        struct stat laid = {};
        ASSERT_EQ(lstat(VSPACE_LAYER_LOCK_FILE, &laid), 0);
        FILE *handle = nullptr;
        {
            // The holder locks the file as it was laid. If the code put that file aside and locked
            // a fresh one, the call below would return 0 and two processes would both believe they
            // hold the lock.
            kest::test::LockHolder maker(VSPACE_LAYER_LOCK_FILE, LOCK_EX);
            EXPECT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &handle), -1);
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_LOCK_FAILED);
            EXPECT_EQ(handle, nullptr);
        }
        ASSERT_EQ(KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &handle), 0);
        EXPECT_FALSE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_SH));
        KESTVirtualSpaceLayerUnlock(&handle);
        struct stat now = {};
        ASSERT_EQ(lstat(VSPACE_LAYER_LOCK_FILE, &now), 0);
        // The same inode is at the name before and after, so the file was used as it stood and not
        // replaced by a like one.
        EXPECT_EQ(now.st_ino, laid.st_ino);
        EXPECT_EQ(now.st_mode, laid.st_mode) << "what is not written is not changed";
        EXPECT_EQ(kest::test::EntriesBeside(VSPACE_LAYER_LOCK_FILE), std::vector<std::string>{});
        kest::test::LockPauses().clear();
    }
    unlink(second);
}

// Processes of root's that start together where no lock file is yet, each
// under umask 0, all lock the one file: none ever holds the lock while
// another does, and one file of root's is left at the name, nothing beside.
TEST_F(LayerFile, RootsProcessesStartingWithoutALockFileShareOne)
{
    constexpr int kProcesses = 4;
    constexpr int kRounds = 40;
    // The counter must lie in a shared mapping: after fork an ordinary variable is a copy for each
    // process, and each child would see itself alone.
    auto *inside = static_cast<std::atomic<int> *>(mmap(nullptr, sizeof(std::atomic<int>),
                                                        PROT_READ | PROT_WRITE,
                                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(inside, MAP_FAILED);
    new (inside) std::atomic<int>(0);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        kest::test::ClearName(VSPACE_LAYER_LOCK_FILE);
        // The pipe is the starting gate. The children block in read until the last write end is
        // closed, so that they reach the missing lock file close together.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> children;
        for (int n = 0; n < kProcesses; ++n) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // A child that kept its own write end open would wait for ever, since read reports
                // the end only when no writer is left.
                close(start[1]);
                char go;
                umask(0);
                if (read(start[0], &go, 1) != 0) {
                    _exit(3);
                }
                FILE *handle = nullptr;
                // Each call has its own limit of attempts, so a loser tries again. After 1001
                // failed calls, tries 0 to 1000, the child gives up with status 4.
                for (int tries = 0; KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &handle) != 0;
                     ++tries) {
                    if (tries == 1000) {
                        _exit(4);
                    }
                }
                // fetch_add returns the value from before: 0 means nobody else was inside. The
                // short sleep then gives a second holder time to show up in the count.
                bool alone = inside->fetch_add(1) == 0;
                usleep(200);
                // The count goes down before the unlock. The other way round, the next holder
                // could come in and still count this one.
                inside->fetch_sub(1);
                KESTVirtualSpaceLayerUnlock(&handle);
                // _exit leaves out the exit handlers and the buffered output inherited from the
                // test process. Status 2 says that another was inside, 3 that the gate did not end
                // as expected.
                _exit(alone ? 0 : 2);
            }
            children.push_back(child);
        }
        close(start[0]);
        close(start[1]);  // all of them go
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        struct stat st = {};
        ASSERT_EQ(lstat(VSPACE_LAYER_LOCK_FILE, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == 0);
        // The children ran under umask 0, so nothing was masked off: 0644 is the mode the lock
        // file was made with.
        EXPECT_EQ(st.st_mode & 07777, 0644u) << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(kest::test::EntriesBeside(VSPACE_LAYER_LOCK_FILE), std::vector<std::string>{});
    }
    munmap(inside, sizeof(std::atomic<int>));
}

TEST_F(LayerFile, AStreamOpenedForWritingIsArchivedWhenClosed)
{
    FILE *handle = nullptr;
    // Open takes the lock and hands it out through handle beside the stream. The pair belongs
    // together until Close, which archives after writing, lets the lock go and nulls the handle.
    FILE *file = KESTVirtualSpaceLayerOpen(&handle, "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_SH));
    fputs(kU3Line, file);
    EXPECT_EQ(KESTVirtualSpaceLayerClose(file, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ReadFile(kArchiveFile), kU3Line);

    // The marker differs from the status file's line, so an archive made on closing a stream that
    // only read would show.
    WriteFile(kArchiveFile, "older\n");
    file = KESTVirtualSpaceLayerOpen(&handle, "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(KESTVirtualSpaceLayerClose(file, &handle), 0);
    EXPECT_EQ(ReadFile(kArchiveFile), "older\n");
    EXPECT_TRUE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_EX));

    // The status file in /tmp is never read or written through a link, nor
    // when someone else laid it there: a read or an update finds no file, a
    // write puts a fresh file of root's in its place.
    WriteFile("/tmp/target", "precious\n");
    const struct {
        const char *what;
        void (*lay)();
    } plants[] = {
        {"a link", [] { ASSERT_EQ(symlink("/tmp/target", kStatusFile), 0); }},
        {"another user's file",
         [] {
             WriteFile(kStatusFile, kU3Line);
             ASSERT_EQ(chown(kStatusFile, 65534, 65534), 0);
         }},
    };
    for (const auto &plant : plants) {
        for (const char *mode : {"r", "r+", "w", "a"}) {
            SCOPED_TRACE(std::string(plant.what) + ", " + mode);
            // A "w" or "a" round leaves root's own file at the name, so each mode starts again
            // from the planted one.
            kest::test::ClearName(kStatusFile);
            plant.lay();
            struct stat laid = {};
            ASSERT_EQ(lstat(kStatusFile, &laid), 0);
            file = KESTVirtualSpaceLayerOpen(&handle, mode);
            // "r" and "r+" both need a file that is there and open none here. The lock is already
            // given back, so a caller who gets null has nothing to close.
            if (mode[0] == 'r') {
                EXPECT_EQ(file, nullptr);
                EXPECT_EQ(handle, nullptr);
                EXPECT_TRUE(kest::test::LockFree(VSPACE_LAYER_LOCK_FILE, LOCK_EX));
                // Left as it was.
                struct stat now = {};
                ASSERT_EQ(lstat(kStatusFile, &now), 0);
                EXPECT_EQ(now.st_ino, laid.st_ino);
                continue;
            }
            ASSERT_NE(file, nullptr);
            fputs(kU2Line, file);
            EXPECT_EQ(KESTVirtualSpaceLayerClose(file, &handle), 0);
            EXPECT_TRUE(kest::test::RootsOwnFileAt(kStatusFile));
            // Also with "a", U2's line is all there is: the planted file's U3 line is not carried
            // over into the fresh file.
            EXPECT_EQ(Status(), kU2Line);
            EXPECT_EQ(ReadFile(kArchiveFile), kU2Line);
        }
    }
    EXPECT_EQ(ReadFile("/tmp/target"), "precious\n");
}

}  // namespace
