// A service's database folder moved to another internal volume, swept
// (tree_sweep.h): the folders in it are the service users', who may swap any
// of them, at the source, in the new volume's "@tmp" and at the target, for a
// link to root's folder or another user's at every step of the move.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_service_share.h"
#include "kest_space.h"
#include "service_appliance.h"
#include "support/appliance/appliance.h"
#include "support/appliance/tree_sweep.h"
#include "support/appliance/tree_sweep_hook.h"
#include "support/storage/space_list_fixture.h"

namespace {

constexpr uint64_t kSweepMiB = 1024 * 1024;

// The canary folders' names, in the service's folder.
const kest::test::UserTree &ServiceUserTree()
{
    static const kest::test::UserTree tree = {
        {"d", "d/profile.d"},
        {{"ibdata", "the user's rows\n"},
         {"d/profile", "the user's table\n"},
         {"d/profile.d/a.sh", "the user's index\n"}},
    };
    return tree;
}

std::vector<std::string> FoldersBelow(const std::vector<std::string> &roots)
{
    std::vector<std::string> folders;
    for (const std::string &root : roots) {
        for (const std::string &folder : ServiceUserTree().folders) {
            folders.push_back(root + "/" + folder);
        }
    }
    return folders;
}

}  // namespace

TEST(ServiceTreeSweep, ADatabaseFolderMovedToAnotherVolume)
{
    kest::test::WriteAccounts();
    kest::test::WriteSmbConf("");
    kest::test::SpaceList spaces;
    spaces.WriteDefaults({{"supportmysql", "yes"}});
    kest::test::WriteFile("/etc/kestinfo.conf", "");
    kest::test::MountImageVolume("/volume1", 64 * kSweepMiB, "ext4", "/dev/md2");
    kest::test::MountImageVolume("/volume2", 32 * kSweepMiB, "ext4", "/dev/md3");
    spaces.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL},
                {"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL}});
    ASSERT_EQ(KESTServiceShareSetByName("mysql"), 0);
    const std::string source = "/volume1/@database/mysql";
    const std::string staged = "/volume2/@tmp/mysql";
    const std::string target = "/volume2/@database/mysql";
    kest::test::InstallTreeSweepHook();
    kest::test::RunTreeSweep({"database folder move",
                              [&] {
                                  kest::test::LayUserTree(source, ServiceUserTree());
                                  ASSERT_EQ(chown(source.c_str(), 1024, 100), 0);
                              },
                              [] {
                                  KEST_SERVICE_SETTING setting = {};
                                  KESTServiceSettingGet(KEST_SERVICE_ID_MYSQL, &setting);
                                  return KESTServiceVolumeChange(&setting, "/volume2");
                              },
                              {source, staged, target},
                              FoldersBelow({source, staged, target}),
                              ServiceUserTree(),
                              // What the user put aside in the staged copy
                              // arrives at the target with it.
                              {source, staged, target}});
    EXPECT_GT(kest::test::TreeSweepRuns(), 10u);
    kest::test::RemoveTreeSweepHook();
}
