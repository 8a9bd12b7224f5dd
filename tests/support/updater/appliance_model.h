#ifndef KEST_TESTS_APPLIANCE_MODEL_H
#define KEST_TESTS_APPLIANCE_MODEL_H

// A whole appliance for runs of the updater, inside the sandbox: the installed
// system's version files, the kernel switches, the system partition (/dev/md0
// of a RAID model), and either the boot flash behind /dev/mtd0 ... /dev/mtd5
// or, on a USB-boot model, the boot partition /dev/kestboot2. Data volumes are
// mounted separately (MountVolume or the launcher's --volume).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sandbox/mounts.h"
#include "support/updater/boot_partition.h"
#include "support/updater/flash_fixture.h"
#include "support/updater/upgrade_package.h"

namespace kest::test {

struct ApplianceModel {
    Release release{"KS-412", 4, 1, 0, 3202};  // the installed system
    bool usbBoot = false;
    bool installed = true;  // not the network installer: /initrd exists
    // The installed system's settings: a folder laid out as a migration
    // case's before/ tree, copied into the root before the model's own
    // files. Where both write a settings file, the model's keys replace only
    // their own lines. Empty: none.
    std::string configuration;
    // Fills in the "{{...}}" values of the tree's files (the migration cases'
    // FillValues); without it a file that holds one is left out.
    std::function<std::string(const std::string &)> fillValues;
    uint64_t systemPartitionBytes = 64 << 20;
    FlashLayout flash;  // flash-booted models
    // USB-boot models: the boot partition's images; its checksum list is
    // written over them.
    std::map<std::string, std::string> bootFiles;
};

class Appliance {
public:
    explicit Appliance(const ApplianceModel &model);
    ~Appliance();
    Appliance(const Appliance &) = delete;
    Appliance &operator=(const Appliance &) = delete;

    // The regular files of a folder of the system partition (through a
    // private mount), name to content; empty when the folder is missing.
    std::map<std::string, std::string> SystemPartitionFiles(const std::string &dir);

    // The boot partition of a USB-boot model, else null.
    BootPartition *Boot() { return boot_.get(); }

private:
    std::string systemImage_;
    std::unique_ptr<sandbox::LoopDevice> system_;
    std::unique_ptr<BootPartition> boot_;
};

// The system partition's device on a RAID model.
inline constexpr const char *kSystemPartition = "/dev/md0";

// An upgrade of a model and the package that brings it.
struct SampleUpgrade {
    ApplianceModel model;
    UpgradePackage package;
};

// A newer release for a model of either boot variant: a new kernel, ramdisk
// and vendor image, the boot loader as it is. On the flash the kernel
// outgrows its partition by one erase block, which the ramdisk gives up. The
// root archive unpacks to about rootBytes; the system partition has room for
// it.
SampleUpgrade MakeSampleUpgrade(bool usbBoot, uint64_t rootBytes = 4 << 20);

// The flash's erase block in the sample upgrade.
inline constexpr uint32_t kSampleEraseBlock = 0x10000;

}  // namespace kest::test

#endif
