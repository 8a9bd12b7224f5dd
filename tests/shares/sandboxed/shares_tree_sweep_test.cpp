// The shares' operations on trees a user owns, swept (tree_sweep.h): a share
// deleted with its data, a file's metadata copied, moved and removed, the
// archive bits cleared entry by entry, a file's resource fork written. At
// every step each folder of the user's is swapped for a link to root's
// folder and to another user's; nothing outside the trees may change, nothing
// of theirs may be read in, the user's data stays whole where it must.
//
// The users' names are the canary folders' own ("profile", "profile.d",
// "a.sh"): an operation that went through the link would meet root's files
// under the names it works on.

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "kest_share_change.h"
#include "plat_vendor_file.h"
#include "qlib_mresult.h"
#include "qlib_stat.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "support/appliance/tree_sweep.h"
#include "support/appliance/tree_sweep_hook.h"
#include "support/harness/syslog_capture.h"
#include "support/storage/simulated_volume.h"
#include "unique_fd.h"

namespace {

using kest::test::SweepRow;
using kest::test::UserTree;

// The canary folder's names, in a tree of the user's.
const UserTree &CollidingTree()
{
    static const UserTree tree = {
        {"d", "d/profile.d"},
        {{"a.txt", "the user's a\n"},
         {"d/profile", "the user's profile\n"},
         {"d/shadow", "the user's shadow\n"},
         {"d/profile.d/a.sh", "the user's script\n"}},
    };
    return tree;
}

// A file "profile.d" with its metadata: both stream files and its per-file
// folder in "@eaDir", every folder the user's.
const UserTree &MetadataTree()
{
    static const UserTree tree = {
        {"@eaDir", "@eaDir/profile.d"},
        {{"profile.d", "the user's file\n"},
         {"@eaDir/profile.d@" KEST_EA_STREAM, "the user's attributes\n"},
         {"@eaDir/profile.d@" KEST_EA_RESOURCE, "the user's resource\n"},
         {"@eaDir/profile.d/a.sh", "the user's thumbnail\n"}},
    };
    return tree;
}

// The tree's paths with a folder prefix.
std::vector<std::string> Below(const std::string &root, const std::vector<std::string> &paths)
{
    std::vector<std::string> out;
    for (const std::string &path : paths) {
        out.push_back(root + "/" + path);
    }
    return out;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Root's share folder (0777) holding the user's tree.
void LayShareTree(const std::string &root, const UserTree &tree)
{
    kest::test::LayUserTree(root, tree);
    ASSERT_EQ(chown(root.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
}

class SharesTreeSweep : public kest::test::WithTreeSweepHook<kest::test::ShareChangeTest> {
protected:
    static void Sweep(const SweepRow &row)
    {
        SCOPED_TRACE(row.name);
        kest::test::RunTreeSweep(row);
        EXPECT_GT(kest::test::TreeSweepRuns(), 10u);
    }
};

}  // namespace

TEST_F(SharesTreeSweep, AShareDeletedWithItsData)
{
    const std::string share = "/volume1/Swept";
    // Parked with the time in its name, then removed.
    const std::string parked = "/volume1/@tmp/Swept.*";
    const std::vector<std::string> folders = CollidingTree().folders;
    Sweep({"share deletion with its data",
           [&] {
               LayShareTree(share, CollidingTree());
               WriteConf("[global]\n\tworkgroup = WORKGROUP\n[Swept]\n\tpath=/volume1/Swept\n");
               Build();
           },
           [] {
               const char *names[] = {"Swept"};
               PQLIBMRESULT result = QLIBCMResultAlloc();
               int rc = KESTShareDelete(names, 1, KEST_SHARE_DELETE_CLEAN_DATA, &result);
               QLIBCMResultFree(result);
               return rc;
           },
           {share, parked},
           Joined(Below(share, folders), Below(parked, folders)),
           {},
           {}});
}

namespace {

// A file "profile.d" of the user's folder u, with its metadata, and the file
// of that name in v that the metadata is copied or moved to.
SweepRow MetadataRow(const char *name,
                     std::function<int(const std::string &from, const std::string &to)> run,
                     bool kept)
{
    const std::string from = "/volume1/Data/u";
    const std::string to = "/volume1/Data/v";
    const std::vector<std::string> userFolders =
        Joined(Joined({from}, Below(from, MetadataTree().folders)),
               Joined({to}, Below(to, MetadataTree().folders)));
    return {name,
            [=] {
                LayShareTree("/volume1/Data", {});
                kest::test::LayUserTree(from, MetadataTree());
                kest::test::LayUserTree(to, {{}, {{"profile.d", "the user's file\n"}}});
            },
            [=] { return run(from + "/profile.d", to + "/profile.d"); },
            {from, to},
            userFolders,
            kept ? MetadataTree() : UserTree{},
            kept ? std::vector<std::string>{from, to} : std::vector<std::string>{}};
}

// Each operation on its own, so that they run side by side.
struct MetadataOperation {
    const char *name;
    int (*run)(const std::string &from, const std::string &to);
    bool kept;  // the user's metadata stays whole somewhere
};

void PrintTo(const MetadataOperation &operation, std::ostream *out)
{
    *out << operation.name;
}

const MetadataOperation kMetadataOperations[] = {
    {"copy",
     [](const std::string &from, const std::string &to) {
         return KESTEACopy(from.c_str(), to.c_str(), 0, 1, KEST_FS_EXT3, KEST_FS_EXT3, 0, 0);
     },
     true},
    {"move",
     [](const std::string &from, const std::string &to) {
         return KESTEACopy(from.c_str(), to.c_str(), 1, 1, KEST_FS_EXT3, KEST_FS_EXT3, 0, 0);
     },
     true},
    {"removal",
     [](const std::string &from, const std::string &) {
         const KEST_EA_INDEX_SELECTOR none = {0, 0};
         return KESTEARemove(from.c_str(), KEST_FS_EXT3, &none);
     },
     false},
};

class SharesMetadataSweep : public SharesTreeSweep,
                            public testing::WithParamInterface<MetadataOperation> {};

}  // namespace

TEST_P(SharesMetadataSweep, OfAFile)
{
    const MetadataOperation &operation = GetParam();
    Sweep(MetadataRow(operation.name, operation.run, operation.kept));
}

INSTANTIATE_TEST_SUITE_P(Operations, SharesMetadataSweep, testing::ValuesIn(kMetadataOperations),
                         [](const testing::TestParamInfo<MetadataOperation> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SharesTreeSweep, TheArchiveBitsClearedEntryByEntry)
{
    const std::string share = "/volume1/Data";
    const UserTree &tree = CollidingTree();
    Sweep({"archive bits",
           [&] { LayShareTree(share, tree); },
           [&] {
               int rc = KESTBackupCleanDirArchiveBit(share.c_str());
               for (const std::string &folder : tree.folders) {
                   rc |= KESTBackupCleanDirArchiveBit((share + "/" + folder).c_str());
               }
               for (const auto &entry : tree.files) {
                   rc |= KESTBackupCleanFileArchiveBit((share + "/" + entry.first).c_str());
               }
               return rc;
           },
           {share},
           Below(share, tree.folders),
           tree,
           {share}});
}

// A backup clears the bit of the user's file, and of nothing a second name
// laid beside it may be; setting it leaves such a name alone too.
TEST_F(SharesTreeSweep, TheArchiveBitsOfAFileWithASecondNameStay)
{
    const std::string share = "/volume1/Data";
    LayShareTree(share, CollidingTree());
    kest::test::WriteFile("/volume1/@roots", "root's\n", 0600);
    ASSERT_EQ(link("/volume1/@roots", "/volume1/Data/second"), 0);
    auto bits = [](const char *path) {
        KESTSTAT st;
        EXPECT_EQ(QLIBCFileLStat(path, KESTST_STAT | KESTST_SMB_ATTR, &st), 0) << path;
        return st.st_smb_attr & KEST_SMB_ARCHIVE;
    };
    ASSERT_EQ(EASetArchiveBit("/volume1/Data/a.txt"), 0);
    EXPECT_EQ(EASetArchiveBit("/volume1/Data/second"), 0);
    EXPECT_NE(bits("/volume1/Data/a.txt"), 0u);
    EXPECT_EQ(bits("/volume1/@roots"), 0u) << "root's file got the bit";
    {
        kest::base::UniqueFd roots(open("/volume1/@roots", O_RDONLY));
        ASSERT_EQ(PlatSmbFcntl(roots.Get(), F_SETSMB_ARCHIVE), 0);
    }
    EXPECT_EQ(KESTBackupCleanFileArchiveBit("/volume1/Data/a.txt"), 0);
    EXPECT_EQ(KESTBackupCleanFileArchiveBit("/volume1/Data/second"), 0);
    EXPECT_EQ(bits("/volume1/Data/a.txt"), 0u);
    EXPECT_NE(bits("/volume1/@roots"), 0u) << "root's file lost the bit";
    EXPECT_TRUE(kest::test::SyslogLike(LOG_WARNING,
                                       "ea_place.cpp:%d /volume1/Data/second has 2 names: it "
                                       "is left as it is"));
}

TEST_F(SharesTreeSweep, AResourceForkWritten)
{
    kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "hfsplus", "/dev/sdq1"});
    const std::string share = "/volumeUSB1/usbshare";
    const UserTree &tree = CollidingTree();
    std::vector<std::string> trees;
    for (const std::string &top : {"a.txt", "d"}) {
        trees.push_back(share + "/" + top);
    }
    Sweep({"resource fork",
           [&] { LayShareTree(share, tree); },
           [&] {
               return EAXattrSet((share + "/d/profile").c_str(), KEST_EA_RESOURCE_FORK, "fork", 4,
                                 0);
           },
           trees,
           Below(share, tree.folders),
           tree,
           {share}});
}
