// The sample upgrade of a flash-booted appliance holding the settings of a
// migration case, and its next boot: the configuration walks with the
// version file of the system before the upgrade.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "migration_case.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/updater/appliance_model.h"
#include "support/appliance/zone_files.h"

namespace kest::test {
namespace {

const std::string kPackage = "/volume1/upd@te";
const std::string kPreviousVersion = "/tmp/previous-VERSION";

bool IsFolder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(NextBoot, CarriesTheSettingsOfTheSystemBeforeTheUpgradeForward)
{
    const MigrationCase settings = ReadMigrationCase("full-3100");
    SampleUpgrade sample = MakeSampleUpgrade(false, 1 << 20);
    sample.package.updater = UPDATER_PROGRAM;
    sample.model.configuration = settings.beforeDir;
    sample.model.fillValues = FillValues;
    InstallZones(settings.zones);
    MountVolume("/volume1", 128 << 20);
    Appliance appliance(sample.model);

    // The model's keys join the tree's in the file both write.
    EXPECT_EQ(SettingValue("/etc.defaults/kestinfo.conf", "maxlanport"), "2");
    EXPECT_EQ(SettingValue("/etc.defaults/kestinfo.conf", "unique"), "KS-412");
    EXPECT_EQ(SettingValue("/etc.defaults/VERSION", "buildnumber"), "3202");
    EXPECT_TRUE(IsFolder("/run/samba")) << "a folder the tree marks as empty";
    EXPECT_FALSE(Exists("/run/samba/.empty"));
    EXPECT_EQ(ReadFile("/usr/kest/etc/kestsms.conf").find("{{"), std::string::npos)
        << "a value filled in";

    BuildUpgradePackage(kPackage, sample.package);
    ASSERT_EQ(sandbox::RunProgram({kPackage + "/updater"}), 0);

    WriteFile(kPreviousVersion, ReadFile("/etc.defaults/VERSION"));
    for (const char *event : {"before_space_assemble", "before_scemd_start", "before_network_start",
                              "before_service_start"}) {
        EXPECT_EQ(sandbox::RunProgram({UPDATER_PROGRAM, "-c", event, "-p", kPreviousVersion}), 0)
            << event;
    }
    // The boot table ran: without an installation marker, not configured.
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "configured"), "no");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "maxlanport"), "2");
}

TEST(NextBoot, LeavesOutAFileWithAValueToFillWhenNothingFillsIt)
{
    ApplianceModel model = MakeSampleUpgrade(false).model;
    model.configuration = ReadMigrationCase("full-3100").beforeDir;
    Appliance appliance(model);
    EXPECT_FALSE(Exists("/usr/kest/etc/kestsms.conf"));
    EXPECT_TRUE(Exists("/usr/kest/etc/smb.conf"));
}

}  // namespace
}  // namespace kest::test
