// Finding shares: by name, by kind, by a path they hold; their folders' states
// and recycle bins; the map from external shares to their devices.

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "child_work.h"
#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "shares/sandboxed/share_fixture.h"
#include "support/appliance/appliance.h"

namespace {

using kest::test::InOtherProcess;
using kest::test::kShareMap;
using kest::test::MoveShare;
using kest::test::PathThrough;
using kest::test::ShareOf;
using kest::test::ShareThrough;

// The sections are chosen to collide. Data2 begins with the letters of Data, Nested lies inside
// Data, and USBSub lies inside usbshare1-1, so a lookup by path has more than one candidate to
// pick from. The two values of "encryption" put Locked and Open into kinds of their own. Later
// tests append sections to this text, so its last line must keep its line end.
const char kShares[] =
    "[global]\n"
    "\tworkgroup = WORKGROUP\n"
    "[Data]\n\tpath=/volume1/Data\n"
    "[Data2]\n\tpath=/volume1/Data2\n"
    "[Nested]\n\tpath=/volume1/Data/inner\n"
    "[homes]\n\tpath=/volume1/homes\n\tenable recycle bin=yes\n"
    "[usbshare1-1]\n\tpath=/volumeUSB1/usbshare1-1\n"
    "[USBSub]\n\tpath=/volumeUSB1/usbshare1-1/photos\n"
    "[ESata]\n\tpath=/volumeSATA1/satashare1-1/backup\n"
    "[Locked]\n\tpath=/volume1/Locked\n\tencryption=show\n"
    "[Open]\n\tpath=/volume1/Open\n\tencryption=yes\n";

// The share right map of two shares on external disks, one kept by its
// device key, one under a key alone; two sections naming each other, and a
// section naming one that names a third.
const char kMap[] =
    "[usbshare1-1]\n"
    "\tguid=ABCD|1\n"
    "[ABCD|1]\n"
    "\tpath=/volumeUSB1/usbshare1-1\n"
    "\tcomment=holiday disk\n"
    "\tdisplay name=usbshare1-1\n"
    "[EFGH|]\n"
    "\tpath=/volumeUSB2/usbshare2\n"
    "\tdisplay name=Unplugged\n"
    "\tread list=bob\n"
    "[NoName]\n"
    "\tpath=/volumeUSB3/usbshare3\n"
    "[loop-a]\n"
    "\tguid=loop-b\n"
    "[loop-b]\n"
    "\tguid=loop-a\n"
    "[chain]\n"
    "\tguid=hop\n"
    "[hop]\n"
    "\tguid=ABCD|1\n";

// Gives each test an smb.conf holding kShares and the three volumes its paths lie on. It does not
// build the share database; a test that needs the database in place from the start calls Build()
// itself.
class ShareLookup : public kest::test::ShareTest {
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        kest::test::MountVolume("/volume1", 64 << 20);
        // The external volumes are mounted two levels deep. The mount point is therefore exactly
        // the path of usbshare1-1, while USBSub and ESata lie one folder below theirs, and both
        // the kind of a share and the volume of a path depend on that difference.
        kest::test::MountVolume("/volumeUSB1/usbshare1-1", 16 << 20);
        kest::test::MountVolume("/volumeSATA1/satashare1-1", 16 << 20);
        WriteConf(kShares);
    }
};

}  // namespace

// A name matches whatever its case, but the record carries the spelling of the section: "DATA"
// yields "Data" and "usbsub" yields "USBSub". Callers may therefore take szName, not their own
// argument, as the name to show or store.
TEST_F(ShareLookup, NamesAreFoundInAnyCaseAndKeepTheirOwn)
{
    KESTSHARE *share = Get("DATA");
    ASSERT_NE(share, nullptr);
    EXPECT_STREQ(share->szName, "Data");
    EXPECT_STREQ(share->szPath, "/volume1/Data");
    // A record at the address is reused, grown as needed.
    ASSERT_EQ(KESTShareGet("usbsub", &share), 0);
    EXPECT_STREQ(share->szName, "USBSub");
    EXPECT_STREQ(share->szPath, "/volumeUSB1/usbshare1-1/photos");
    // The failing calls get the address that still holds a record, and a single free follows them.
    // What a failed lookup leaves at the address must therefore still be the caller's to free. An
    // unknown name and a null name both return -1 and are told apart only by the error code.
    EXPECT_EQ(KESTShareGet("Nowhere", &share), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(KESTShareGet(nullptr, &share), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTShareFree(share);
}

// Each bit of the mask selects one kind, and bits add up: 0x300 gives the shares of 0x100 and of
// 0x200. Key order ignores case, which is why "homes" stands between "ESata" and "Locked", and
// "usbshare1-1" comes before "USBSub" (h before u). The [global] section is listed under no mask.
TEST_F(ShareLookup, EnumerationListsTheKindsOfTheMaskInKeyOrder)
{
    using Names = std::vector<std::string>;
    struct Case {
        int mask;
        Names names;
    };
    // A USB share is a whole USB volume: a folder on one is a normal share.
    const Case cases[] = {
        {0x1, {"Data", "Data2", "homes", "Nested", "USBSub"}},
        {0x2, {"usbshare1-1"}},
        {0x4, {"ESata"}},
        {0x100, {"Locked"}},
        {0x200, {"Open"}},
        {0x300, {"Locked", "Open"}},
        {0x3, {"Data", "Data2", "homes", "Nested", "usbshare1-1", "USBSub"}},
        {775,
         {"Data", "Data2", "ESata", "homes", "Locked", "Nested", "Open", "usbshare1-1", "USBSub"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Enum(c.mask), c.names) << "mask " << c.mask;
        // The listing with paths: the same names, each beside its own path.
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        PQLIBSZLIST paths = QLIBCSzListAlloc(512);
        // The two lists are parallel: item i of the paths belongs to item i of the names, and the
        // return value is the number of shares. The paths are compared with KESTSharePathGet and
        // not with literals, so the listing and the single lookup cannot drift apart.
        ASSERT_EQ(KESTShareEnumPaths(&list, &paths, c.mask), static_cast<int>(c.names.size()))
            << c.mask;
        ASSERT_EQ(QLIBCSzListCount(paths), QLIBCSzListCount(list));
        for (int i = 0; i < QLIBCSzListCount(list); ++i) {
            EXPECT_EQ(QLIBCSzListItem(list, i), c.names[static_cast<size_t>(i)]);
            char path[1024];
            ASSERT_EQ(KESTSharePathGet(QLIBCSzListItem(list, i), path, sizeof path), 0);
            EXPECT_STREQ(QLIBCSzListItem(paths, i), path) << QLIBCSzListItem(list, i);
        }
        QLIBCSzListFree(paths);
        QLIBCSzListFree(list);
    }
    // 775 is 0x307, the sum of the five kinds 0x1, 0x2, 0x4, 0x100 and 0x200. 776 is 0x308 and
    // carries the bit 0x8, which is no kind; -1 has every bit set, and 0 asks for nothing. An
    // unknown bit fails the whole call instead of being ignored.
    for (int bad : {0, 776, -1}) {
        PQLIBSZLIST list = QLIBCSzListAlloc(512);
        PQLIBSZLIST paths = QLIBCSzListAlloc(512);
        EXPECT_EQ(KESTShareEnum(&list, bad), -1) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(KESTShareEnumPaths(&list, &paths, bad), -1) << bad;
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
        QLIBCSzListFree(paths);
        QLIBCSzListFree(list);
    }
    // The question is again about the whole volume, so USBSub is not "on USB" although its folder
    // is on the disk. A share that does not exist answers 0, not -1, so a caller cannot tell "no
    // such share" from "not external" here.
    EXPECT_EQ(KESTShareIsOnUSB("usbshare1-1"), 1);
    EXPECT_EQ(KESTShareIsOnUSB("USBSub"), 0);
    EXPECT_EQ(KESTShareIsOnUSB("Nowhere"), 0);
    EXPECT_EQ(KESTShareIsOnESATA("esata"), 1);
    EXPECT_EQ(KESTShareIsOnESATA("Data"), 0);
}

// A share holds a path when its own path is equal to it or is followed there by a slash.
// "/volume1/Data" therefore holds "/volume1/Data/a/b" but neither "/volume1/Datax" nor
// "/volume1/Data2/x", though both start with the same letters.
TEST_F(ShareLookup, TheShareHoldingAPathEndsAtAComponent)
{
    struct Case {
        const char *path;
        const char *share;
    };
    // When several shares hold the path, the first in key order wins, not the longest path.
    // "/volume1/Data/inner/f" goes to Data and not Nested, and ".../usbshare1-1/photos/a" goes to
    // usbshare1-1 and not USBSub. A change to longest match would alter both answers.
    const Case cases[] = {
        {"/volume1/Data", "Data"},     {"/volume1/Data/", "Data"},
        {"/volume1/Data/a/b", "Data"}, {"/volume1/Data2/x", "Data2"},
        {"/volume1/Datax", "<none>"},  {"/volume1/Data/inner/f", "Data"},  // the first in key order
        {"/volume1", "<none>"},        {"/volumeUSB1/usbshare1-1/photos/a", "usbshare1-1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShareOf(c.path), c.share) << c.path;
    }
    KESTSHARE *share = nullptr;
    EXPECT_EQ(KESTShareGetByAttrStr("/volume1/Data", 2, &share), -1)
        << "only the path is an attribute";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    KESTShareFree(share);
}

TEST_F(ShareLookup, PathsOfSharesAndVolumes)
{
    char path[64];
    ASSERT_EQ(KESTSharePathGet("data", path, sizeof path), 0);
    EXPECT_STREQ(path, "/volume1/Data");
    // "/volume1/Data" has 13 characters and needs 14 bytes with its terminating zero. Size 13 must
    // fail and 14 must succeed, which pins the bound to the byte.
    EXPECT_EQ(KESTSharePathGet("data", path, 13), -1) << "a cut path would name another folder";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(KESTSharePathGet("data", path, 14), 0);
    EXPECT_EQ(KESTSharePathGet("Nowhere", path, sizeof path), -1);
    EXPECT_EQ(KESTSharePathGet("Data", nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);

    struct Case {
        const char *path;
        const char *volume;
    };
    // Despite its name, KESTShareNamePathGet takes a path here and returns the volume it lies on.
    // An internal volume is the first component; a USB or SATA volume is the first two, so cutting
    // after one component would name "/volumeUSB1", which is not a mount point.
    const Case cases[] = {
        {"/volume1/Data/x", "/volume1"},
        {"/volumeUSB1/usbshare1-1/photos", "/volumeUSB1/usbshare1-1"},
        {"/volumeSATA1/satashare1-1/backup", "/volumeSATA1/satashare1-1"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(KESTShareNamePathGet(c.path, path, sizeof path), 0) << c.path;
        EXPECT_STREQ(path, c.volume);
    }
    EXPECT_EQ(KESTShareNamePathGet("/tmp/x", path, sizeof path), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INVALID_PATH);
    // A size of zero leaves no room even for the terminating zero and is refused before the path
    // matters. The log line is matched letter for letter, so a change to its wording in the
    // library has to be made here as well.
    EXPECT_EQ(KESTShareNamePathGet("/volume1/x", path, 0), -1);
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "Invaild Argument (0 < sizeVolPath)=[0]"));

    // On success these two return the length of the path without its terminating zero: 8 for
    // "/volume1", 7 for "/@eaDir", 5 for "/Data" and 18 for the file name make 38. The queue path
    // has 42 characters, so a buffer of 42 bytes is one short and gives -1.
    ASSERT_EQ(KESTShareFIndexDBPathGet("Data", path, sizeof path), 38);
    EXPECT_STREQ(path, "/volume1/@eaDir/Data/KEST@.fileindexdb");
    ASSERT_EQ(KESTShareFIndexQueuePathGet("Data", path, sizeof path), 42);
    EXPECT_STREQ(path, "/volume1/@eaDir/Data/KEST@file_index_queue");
    EXPECT_EQ(KESTShareFIndexQueuePathGet("Data", path, 42), -1);
    EXPECT_EQ(KESTShareFIndexDBPathGet("Nowhere", path, sizeof path), -1);
}

// Three answers are told apart: 1 for a folder, 0 where there is no folder (a file, a missing
// name, a name below a file), and -1 where the path is refused, as for the root, a relative path
// or a link that may not be followed.
TEST_F(ShareLookup, FolderStates)
{
    kest::test::WriteFile("/volume1/Data/file", "x");
    // A link is followed only where nobody but root could have laid it.
    ASSERT_EQ(chmod("/volume1", 0755), 0);
    // Mode 0777 lets any user create entries in Data, while /volume1 at 0755 takes them from its
    // owner only. The place of the link decides, not its target: Inner points to a plain folder of
    // the same share and is refused just like Nested, which points to /etc.
    ASSERT_EQ(chmod("/volume1/Data", 0777), 0);
    ASSERT_EQ(symlink("/volume1/Data", "/volume1/Linked"), 0);
    ASSERT_EQ(symlink("/etc", "/volume1/Data/Nested"), 0);
    ASSERT_EQ(mkdir("/volume1/Data/Real", 0755), 0);
    ASSERT_EQ(symlink("/volume1/Data/Real", "/volume1/Data/Inner"), 0);
    struct Case {
        const char *path;
        int state;
    };
    const Case cases[] = {
        {"/volume1/Data", 1},
        {"/volume1/Linked", 1},
        {"/volume1/Data/Nested", -1},
        {"/volume1/Data/Inner", -1},
        {"/volume1/Linked/Real", 1},
        {"/volume1/Data/file", 0},
        {"/volume1/none", 0},
        {"/volume1/Data/file/below", 0},
        {"/", -1},
        {"volume1", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESTShareCheckFolderState(c.path), c.state) << c.path;
    }
}

// A recycle bin is the folder "#recycle" directly below a share, or directly below a user's home
// in "homes". Paths inside the bin count too, but the name must end at a component, so "#recycle2"
// does not. The answer does not hang on the share's setting: Data has no "enable recycle bin" line
// and still gives 1.
TEST_F(ShareLookup, RecycleBinsOfSharesAndOfUserHomes)
{
    struct Case {
        const char *path;
        int recycle;
    };
    // In "homes" the depth of a home varies. "alice" is one level down, while a home under
    // "@DH-CORP" is three, as in "@DH-CORP/12/bob-3". One level deeper than a home, as in
    // "alice/docs/#recycle", gives 0, and the same three-level layout under "@LH-DIR" is not taken
    // for a home.
    const Case cases[] = {
        {"/volume1/Data/#recycle", 1},
        {"/volume1/Data/#recycle/a/b", 1},
        {"/volume1/Data/#recycle2", 0},
        {"/volume1/Data/a/#recycle", 0},
        {"/volume1/homes/#recycle", 1},
        {"/volume1/homes/alice/#recycle", 1},
        {"/volume1/homes/alice/#recycle/f", 1},
        {"/volume1/homes/alice/#recycled", 0},
        {"/volume1/homes/alice/docs/#recycle", 0},
        {"/volume1/homes/@DH-CORP/12/bob-3/#recycle/f", 1},
        {"/volume1/homes/@DH-CORP/12/bob-3/#recycleX", 0},
        {"/volume1/homes/@DH-CORP/#recycle", 1},
        {"/volume1/homes/@LH-DIR/12/bob-3/#recycle", 0},
        {"/tmp/#recycle", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KESTShareIsShareRecycle(c.path), c.recycle) << c.path;
    }
    EXPECT_EQ(KESTShareIsShareRecycle("#recycle"), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// A section with a "guid" is only a pointer: the lookup goes on to the section it names, once.
// That single step is what ends the loop of loop-a and loop-b, and it is also why "chain" finds
// nothing while "hop", one step nearer, succeeds.
TEST_F(ShareLookup, TheMapFollowsAShareNameToItsDeviceSectionOnce)
{
    kest::test::WriteFile(kShareMap, kMap);
    struct Case {
        const char *key;
        int result;
        const char *name;
        const char *path;
    };
    // A section counts as a share only with a display name: NoName has a path and still gives 0,
    // with the pointer left null. Results 1 and 2 both deliver a record. The name found for
    // "ABCD|1" is also a section of kShares, while "Unplugged" is not.
    const Case cases[] = {
        {"usbshare1-1", 2, "usbshare1-1", "/volumeUSB1/usbshare1-1"},
        {"ABCD|1", 2, "usbshare1-1", "/volumeUSB1/usbshare1-1"},
        {"EFGH|", 1, "Unplugged", "/volumeUSB2/usbshare2"},
        {"NoName", 0, nullptr, nullptr},
        {"loop-a", 0, nullptr, nullptr},
        {"loop-b", 0, nullptr, nullptr},
        {"chain", 0, nullptr, nullptr},  // hop's own "guid" is not followed
        {"hop", 2, "usbshare1-1", "/volumeUSB1/usbshare1-1"},
        {"IJKL|3", 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        KESTSHARE *share = nullptr;
        // Result 2 is a success that also sets an error code. Clearing the code before each lookup
        // keeps a value left by an earlier case from satisfying the check below.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTShareMapGet(c.key, &share), c.result) << c.key;
        if (c.name == nullptr) {
            EXPECT_EQ(share, nullptr) << c.key;
            continue;
        }
        ASSERT_NE(share, nullptr) << c.key;
        EXPECT_STREQ(share->szName, c.name) << c.key;
        EXPECT_STREQ(share->szPath, c.path) << c.key;
        if (c.result == 2) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_DB_SET) << c.key;
        }
        KESTShareFree(share);
    }
    KESTSHARE *share = nullptr;
    ASSERT_EQ(KESTShareMapGet("EFGH|", &share), 1);
    EXPECT_STREQ(share->szReadList, "bob") << "the section is read as an smb.conf section";
    EXPECT_STREQ(share->szComment, "");
    KESTShareFree(share);
    // The record has just been freed, and the lookups below get the address of this same pointer,
    // so it must not go on pointing at freed memory.
    share = nullptr;
    EXPECT_EQ(KESTShareMapGet("", &share), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    unlink(kShareMap.c_str());
    // A missing map file is the same as a map without the key: 0, not a failure. Only the empty
    // key gives -1.
    EXPECT_EQ(KESTShareMapGet("ABCD|1", &share), 0) << "no map";
}

// Setting an internal share succeeds with 0 but leaves the map alone: no file is made where none
// was, and an existing one is not rewritten, even when a device key is passed. Callers can
// therefore call it for a share of either sort without asking first.
TEST_F(ShareLookup, TheMapKeepsExternalSharesOnly)
{
    Build();
    KESTSHARE *data = Get("Data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(KESTShareMapSet("Data", data, nullptr), 0);
    EXPECT_FALSE(kest::test::Exists(kShareMap)) << "an internal share makes no map";
    kest::test::WriteFile(kShareMap, kMap);
    Touch(kShareMap);
    time_t before = MTime(kShareMap);
    EXPECT_EQ(KESTShareMapSet("Data", data, "WXYZ|1"), 0);
    EXPECT_EQ(kest::test::ReadFile(kShareMap), kMap);
    // Equal bytes alone would not tell an untouched file from one rewritten with the same content;
    // the time does.
    EXPECT_EQ(MTime(kShareMap), before);
    KESTShareFree(data);

    unlink(kShareMap.c_str());
    KESTSHARE *usb = Get("usbshare1-1");
    ASSERT_NE(usb, nullptr);
    // One call writes two sections: the device section with the share's settings, and a section
    // under the share's name that holds only the "guid" leading to it. Both are needed for the
    // lookup by share name just below, which follows that pointer and returns 2.
    ASSERT_EQ(KESTShareMapSet("usbshare1-1", usb, "ABCD|1"), 0);
    struct stat st = {};
    ASSERT_EQ(stat(kShareMap.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(kest::test::ReadFile(kShareMap),
              "\n[ABCD|1]\n\tdisplay name=usbshare1-1\n\tpath=/volumeUSB1/usbshare1-1\n"
              "[usbshare1-1]\n\tguid=ABCD|1\n");
    KESTSHARE *mapped = nullptr;
    EXPECT_EQ(KESTShareMapGet("usbshare1-1", &mapped), 2);
    EXPECT_STREQ(mapped->szPath, "/volumeUSB1/usbshare1-1");
    KESTShareFree(mapped);

    // Again with media indexing: the device section is replaced and marked.
    usb->flags |= KEST_SHARE_MEDIAINDEX;
    // No device key is passed this time. The key is taken from the pointer the first call left in
    // the map, so the update lands in [ABCD|1] and the pointer stays as it was.
    ASSERT_EQ(KESTShareMapSet("usbshare1-1", usb, nullptr), 0);
    std::string map = kest::test::ReadFile(kShareMap);
    EXPECT_NE(map.find("[ABCD|1]\n"), std::string::npos) << map;
    EXPECT_NE(map.find("\tindexed=yes\n"), std::string::npos) << map;
    EXPECT_NE(map.find("[usbshare1-1]\n\tguid=ABCD|1\n"), std::string::npos) << map;
    KESTShareFree(usb);

    // With no record given, the share has to come from its smb.conf section, and "Gone" has none.
    EXPECT_EQ(KESTShareMapSet("Gone", nullptr, nullptr), -1) << "no smb.conf section";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_FOUND);
}

// The volume code of the disk subsystem names the share of an external
// volume: the eSATA shares by enumeration and their paths, a USB
// partition's share through the map (below 1: its own default names).
TEST_F(ShareLookup, TheVolumeCodeFindsTheSharesOfExternalVolumes)
{
    kest::test::WriteFile(kShareMap, kMap);
    PQLIBSZLIST list = QLIBCSzListAlloc(512);
    ASSERT_EQ(KESTShareEnum(&list, 4), 1);
    const std::string mount = "/volumeSATA1/satashare1-1";
    std::string found;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        KESTSHARE *share = nullptr;
        ASSERT_EQ(KESTShareGet(QLIBCSzListItem(list, i), &share), 0);
        if (std::string(share->szPath).compare(0, mount.size(), mount) == 0) {
            found = std::string(share->szName) + " " + share->szPath;
        }
        KESTShareFree(share);
    }
    QLIBCSzListFree(list);
    EXPECT_EQ(found, "ESata /volumeSATA1/satashare1-1/backup");

    struct Case {
        const char *key;
        int result;
        const char *name;
    };
    // The whole key has to match: "ABCD|2" finds nothing although "ABCD|1" is there. Nothing found
    // (0) and an empty key (-1) both leave the pointer null, so the result is what separates them.
    const Case cases[] = {{"ABCD|1", 2, "usbshare1-1"},
                          {"EFGH|", 1, "Unplugged"},
                          {"ABCD|2", 0, nullptr},
                          {"", -1, nullptr}};
    for (const Case &c : cases) {
        KESTSHARE *share = nullptr;
        EXPECT_EQ(KESTShareMapGet(c.key, &share), c.result) << c.key;
        EXPECT_EQ(share != nullptr ? std::string(share->szName) : "<none>",
                  c.name ? c.name : "<none>");
        KESTShareFree(share);
    }
}

namespace {

// Runs the change in a forked child and returns only after the child has ended, so the lookup that
// follows cannot run ahead of it. _exit keeps the child from running the test program's exit
// handlers and flushing output buffers it inherited.
void InChild(void (*change)())
{
    pid_t child = fork();
    if (child == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
}

}  // namespace

// The steps build on each other and must stay in this order: the second moves Data2, the third
// deletes it from its new place, and the last starts over from a new smb.conf. Each lookup runs in
// this process, which has already read the database and must notice that its knowledge is out of
// date.
TEST_F(ShareLookup, LookupsByPathFollowEveryChangeOfTheDatabase)
{
    Build();
    struct Step {
        const char *what;
        void (*change)();
        const char *path;
        const char *share;
    };
    const Step steps[] = {
        {"read once", [] {}, "/volume1/Data2/x", "Data2"},
        {"changed here",
         [] {
             KESTSHARE *share = nullptr;
             ASSERT_EQ(KESTShareGet("Data2", &share), 0);
             // This is a shallow copy: its other pointers still belong to "share", and szPath
             // points at a literal, so it must never be freed itself. KESTShareAlloc makes the
             // record that is stored, and that one and the original are freed.
             KESTSHARE moved = *share;
             moved.szPath = const_cast<char *>("/volume1/Moved");
             KESTSHARE *changed = KESTShareAlloc(&moved);
             KEST_SHARE_DB *db = KESTShareDBOpenDefault();
             ASSERT_EQ(KESTShareDBSet(db, "Data2", changed), 0);
             KESTShareDBClose(db);
             KESTShareFree(changed);
             KESTShareFree(share);
         },
         "/volume1/Moved/x", "Data2"},
        {"changed in place by another process",
         [] {
             InChild([] {
                 KEST_SHARE_DB *db = KESTShareDBOpenDefault();
                 KESTShareDBDelete(db, "Data2");
                 KESTShareDBClose(db);
             });
         },
         "/volume1/Moved/x", "<none>"},
        {"rebuilt by another process",
         [] {
             InChild([] {
                 kest::test::WriteFile(kest::test::kSmbConf,
                                       std::string(kShares) + "[New]\n\tpath=/volume1/New\n");
                 KESTShareDBClose(KESTShareDBOpenDefault());
             });
         },
         "/volume1/New/a", "New"},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_EQ(ShareOf(step.path), step.share) << step.what;
        EXPECT_EQ(ShareOf("/volume1/Data/inner/f"), "Data")
            << step.what << ": the first in key order";
    }
}

// While this process holds the share lock exclusively, its own changes are
// found at once, and another's after the release.
TEST_F(ShareLookup, LookupsUnderTheExclusiveLockFollowTheChangesToo)
{
    Build();
    ASSERT_EQ(QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_EXCLUSIVE, 5), 0);
    EXPECT_EQ(ShareOf("/volume1/Data2/x"), "Data2");
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(KESTShareDBDelete(db, "Data2"), 0);
    // The handle is closed before the lookup because a handle's changes reach the file at its
    // close. ShareOf would otherwise still find Data2.
    KESTShareDBClose(db);
    EXPECT_EQ(ShareOf("/volume1/Data2/x"), "<none>") << "its own change";
    EXPECT_EQ(ShareOf("/volume1/Data/inner/f"), "Data");
    ASSERT_EQ(QLIBCFileUnlock(KEST_SHARE_LOCK_BIT), 0);
    InChild([] {
        kest::test::WriteFile(kest::test::kSmbConf,
                              std::string(kShares) + "[New]\n\tpath=/volume1/New\n");
        KESTShareDBClose(KESTShareDBOpenDefault());
    });
    EXPECT_EQ(ShareOf("/volume1/New/a"), "New") << "another's change after the release";
}

namespace {

// The result reports both the open and the delete, so the test that runs this in another process
// can assert on it there instead of losing a failure with the child.
bool DeleteShare(const char *name)
{
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    bool ok = db != nullptr && KESTShareDBDelete(db, name) == 0;
    KESTShareDBClose(db);
    return ok;
}

std::string FileBytes(const std::string &path)
{
    return kest::test::ReadFile(path);
}

// Writes the bytes over the file in place, its modification time kept.
void WriteInPlace(const std::string &path, const std::string &bytes)
{
    // The time is read before the open, since O_TRUNC already changes it. Opening the same path
    // without a rename keeps the same inode, so neither the inode nor the modification time gives
    // the write away. The inode's change time still moves, because futimens cannot set it.
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
}

// Lives outside the test because the steps are plain function pointers: a lambda that captures
// cannot become one, so the step that restores the file reads the saved bytes from here.
std::string savedDb;

}  // namespace

// A handle held open across other processes' changes, and new handles, find
// by path what the file holds after each change: whatever it keeps of the
// file's size and times, and while this process holds the lock.
TEST_F(ShareLookup, EveryHandleFollowsEveryChangeOfTheFile)
{
    Build();
    savedDb = FileBytes(kest::test::kShareDb);
    KEST_SHARE_DB *held = KESTShareDBOpenDefault();
    ASSERT_NE(held, nullptr);
    struct Step {
        const char *what;
        void (*change)();
        bool holdLock;
        const char *data2;  // the share found for each path, and Data2's path
        const char *moved;
        const char *fresh;
        const char *data2Path;
    };
    // Each step starts from the state the one before it left. "/volume1/Moved" and
    // "/volume1/Data2" both have 14 characters, so moving between them leaves the size as it was.
    // Writing back the saved bytes undoes both the deletion of Data2 and the move of Open.
    const Step steps[] = {
        {"read once", [] {}, false, "Data2", "<none>", "<none>", "/volume1/Data2"},
        {"moved by another process, keeping the size",
         [] { ASSERT_TRUE(InOtherProcess([] { return MoveShare("Data2", "/volume1/Moved"); })); },
         false, "<none>", "Data2", "<none>", "/volume1/Moved"},
        {"moved back by a child of ForkWork while this process holds the lock",
         [] {
             pid_t child =
                 kest::core::ForkWork([] { return MoveShare("Data2", "/volume1/Data2"); });
             // Starts at -1 so that a status never filled in cannot pass for the success checked
             // below.
             int status = -1;
             ASSERT_EQ(waitpid(child, &status, 0), child);
             ASSERT_EQ(status, 0);
         },
         true, "Data2", "<none>", "<none>", "/volume1/Data2"},
        {"made and moved many times within a tick by another process",
         [] {
             ASSERT_TRUE(InOtherProcess([] {
                 bool ok = true;
                 // The passes run from 0 to 20, and even ones choose Data2, so the last leaves the
                 // share where it was before the step. The later move of Open is what shows
                 // whether the burst of writes was noticed.
                 for (int i = 0; i <= 20 && ok; ++i) {
                     ok = MoveShare("Data2", i % 2 ? "/volume1/Moved" : "/volume1/Data2");
                 }
                 return ok && MoveShare("Open", "/volume1/Fresh");
             }));
         },
         false, "Data2", "<none>", "Open", "/volume1/Data2"},
        {"deleted by another process while this process holds the lock",
         [] { ASSERT_TRUE(InOtherProcess([] { return DeleteShare("Data2"); })); }, true, "<none>",
         "<none>", "Open", "<none>"},
        {"written in place by a writer outside the library, its time kept",
         [] { WriteInPlace(kest::test::kShareDb, savedDb); }, false, "Data2", "<none>", "<none>",
         "/volume1/Data2"},
        {"deleted and built again by another process",
         [] {
             ASSERT_TRUE(InOtherProcess([] {
                 unlink(kest::test::kShareDb.c_str());
                 kest::test::WriteFile(kest::test::kSmbConf,
                                       std::string(kShares) +
                                           "[Moved]\n\tpath=/volume1/Moved\n"
                                           "[Fresh]\n\tpath=/volume1/Fresh\n");
                 KEST_SHARE_DB *db = KESTShareDBOpenDefault();
                 KESTShareDBClose(db);
                 return db != nullptr;
             }));
         },
         false, "Data2", "Moved", "Fresh", "/volume1/Data2"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.holdLock) {
            ASSERT_EQ(QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_EXCLUSIVE, 5), 0);
            // Looked up under the hold: nothing kept then may outlive the change.
            ShareThrough(held, "/volume1/Data2/x");
            ShareOf("/volume1/Moved/x");
        }
        step.change();
        // The null entry stands for a new handle on each lookup through ShareOf. The held handle
        // is asked first, so after the change no new handle has read the file before it.
        for (KEST_SHARE_DB *db : {held, static_cast<KEST_SHARE_DB *>(nullptr)}) {
            SCOPED_TRACE(db == held ? "the held handle" : "a new handle");
            auto find = [db](const char *path) {
                return db != nullptr ? ShareThrough(db, path) : ShareOf(path);
            };
            EXPECT_EQ(find("/volume1/Data2/x"), step.data2);
            EXPECT_EQ(find("/volume1/Moved/x"), step.moved);
            EXPECT_EQ(find("/volume1/Fresh/x"), step.fresh);
        }
        // Checks the lookup by name through the same handle, which must agree with the lookups by
        // path above.
        EXPECT_EQ(PathThrough(held, "Data2"), step.data2Path);
        if (step.holdLock) {
            ASSERT_EQ(QLIBCFileUnlock(KEST_SHARE_LOCK_BIT), 0);
        }
    }
    KESTShareDBClose(held);
}

// A handle's own changes are its alone until they are in the file: another
// handle of the same process finds what the file holds.
TEST_F(ShareLookup, AHandlesChangesAreItsOwnUntilWritten)
{
    Build();
    KEST_SHARE_DB *writer = KESTShareDBOpenDefault();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(MoveShare(writer, "Data2", "/volume1/Moved"));
    EXPECT_EQ(ShareThrough(writer, "/volume1/Moved/x"), "Data2") << "its own change";
    EXPECT_EQ(ShareThrough(writer, "/volume1/Data2/x"), "<none>");
    EXPECT_EQ(ShareOf("/volume1/Moved/x"), "<none>") << "not in the file yet";
    EXPECT_EQ(ShareOf("/volume1/Data2/x"), "Data2");
    // Opened after the writer's change but before its close, so it starts from the old content. It
    // must find the new path after the close without being opened again.
    KEST_SHARE_DB *reader = KESTShareDBOpenDefault();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ShareThrough(reader, "/volume1/Data2/x"), "Data2");
    KESTShareDBClose(writer);
    EXPECT_EQ(ShareOf("/volume1/Moved/x"), "Data2") << "written at the close";
    EXPECT_EQ(ShareThrough(reader, "/volume1/Moved/x"), "Data2");
    EXPECT_EQ(ShareThrough(reader, "/volume1/Data2/x"), "<none>");
    KESTShareDBClose(reader);
}
