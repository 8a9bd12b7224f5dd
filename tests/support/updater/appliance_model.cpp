// The whole appliance of appliance_model.h, for runs of the updater.

#include "support/updater/appliance_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/updater/cksum_list_writer.h"
#include "support/harness/file_tree.h"
#include "sandbox/run_program.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/stand-ins/standin_get_key_value.h"

namespace kest::test {

namespace {

// Where SystemPartitionFiles mounts the system partition for the length of one call.
constexpr const char *kSystemMount = "/.sandbox/system-partition";

[[noreturn]] void Fail(const std::string &what)
{
    // The message takes errno as it stands, so call this straight after the failing call.
    throw std::runtime_error(what + ": " + strerror(errno));
}

// Sets the keys in a settings file, keeping its lines of other keys.
void SetSettings(const std::string &path,
                 const std::vector<std::pair<std::string, std::string>> &pairs)
{
    // The file is rebuilt in memory, kept lines first and the given keys after them, so a replaced
    // key moves to the end.
    std::string content;
    for (const std::string &line : FileLines(path)) {
        // In a line without '=' find gives npos and the whole line becomes the key, so a blank
        // line matches no setting and is kept.
        const std::string key = line.substr(0, line.find('='));
        if (std::none_of(pairs.begin(), pairs.end(),
                         [&](const auto &pair) { return pair.first == key; })) {
            content += line + "\n";
        }
    }
    for (const auto &[key, value] : pairs) {
        // The value goes between double quotes unescaped, so it must hold no double quote or
        // newline.
        content += key + "=\"" + value + "\"\n";
    }
    WriteFile(path, content);
}

// Runs after WriteConfiguration, so the release's keys win over those of the copied tree while the
// tree's other settings stay.
void WriteRelease(const Release &release)
{
    SetSettings("/etc.defaults/kestinfo.conf",
                {{"unique", release.unique}, {"supportraid", "yes"}});
    SetSettings("/etc.defaults/VERSION", {{"majorversion", std::to_string(release.major)},
                                          {"minorversion", std::to_string(release.minor)},
                                          {"buildphase", std::to_string(release.buildPhase)},
                                          {"buildnumber", std::to_string(release.build)}});
}

// A folder holding only ".empty" stands for an empty folder. A file with a
// value to fill in is never written with the placeholder.
void WriteConfiguration(const std::string &dir,
                        const std::function<std::string(const std::string &)> &fillValues)
{
    for (const auto &[path, entry] : ReadFileTree(dir, "/")) {
        // The length is checked first because size() - 7 would wrap around for a shorter path.
        if (path.size() >= 7 && path.compare(path.size() - 7, 7, "/.empty") == 0) {
            continue;
        }
        switch (entry.kind) {
        case TreeEntry::kDirectory:
            sandbox::MakeDirs(path);
            break;
        case TreeEntry::kFile:
            // Without fillValues a file that contains "{{" anywhere is skipped whole; with it,
            // every file's content passes through the function.
            if (fillValues || entry.content.find("{{") == std::string::npos) {
                // Only executability survives from the tree's mode: 0700 becomes 0755 and 0600
                // becomes 0644.
                WriteFile(path, fillValues ? fillValues(entry.content) : entry.content,
                          (entry.mode & 0111) ? 0755 : 0644);
            }
            break;
        case TreeEntry::kLink:
            // For a link the entry's content is its target. symlink does not replace an existing
            // path, so a link whose name is already taken in the root ends the setup with an
            // exception.
            if (symlink(entry.content.c_str(), path.c_str()) != 0) {
                Fail("symlink " + path);
            }
            break;
        case TreeEntry::kOther:
            break;
        }
    }
}

std::map<std::string, std::string> RegularFiles(const std::string &dir)
{
    std::map<std::string, std::string> files;
    // The handle closes the folder on every way out, also when ReadFile throws. A folder that
    // cannot be opened, for whatever reason, gives an empty map.
    std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(dir.c_str()), closedir);
    if (!listing) {
        return files;
    }
    while (const dirent *entry = readdir(listing.get())) {
        struct stat st;
        std::string path = dir + "/" + entry->d_name;
        // lstat does not follow links, so a link to a regular file is left out, as are subfolders,
        // "." and "..".
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files[entry->d_name] = ReadFile(path);
        }
    }
    return files;
}

}  // namespace

Appliance::Appliance(const ApplianceModel &model) : systemImage_("/.sandbox/system-partition.img")
{
    if (!InSandbox()) {
        throw std::runtime_error("the appliance is made only inside kest-sandbox");
    }
    // The tree goes in first: WriteFile would otherwise put its settings files over the keys
    // WriteRelease sets.
    if (!model.configuration.empty()) {
        WriteConfiguration(model.configuration, model.fillValues);
    }
    WriteRelease(model.release);
    if (model.installed) {
        WriteFile("/initrd", "");
    }
    InstallGetKeyValueStandIn();
    InstallCksumStandIn();
    SetKernelSwitch("kest_dyn_module", model.usbBoot ? "1" : "0");

    // The image must exist before the loop device can be attached to it at /dev/md0.
    sandbox::MakeFilesystemImage(systemImage_, model.systemPartitionBytes, "ext4");
    system_ = std::make_unique<sandbox::LoopDevice>(systemImage_, kSystemPartition);

    if (model.usbBoot) {
        SetKernelSwitch("kest_install_flag", "0");
        const std::string scratch = "/.sandbox/boot-files";
        std::vector<std::string> names;
        // The images are first written to a scratch folder because the checksum list is worked out
        // from files on disk. The names come in the map's sorted order, which is also the order of
        // the list's lines.
        for (const auto &[name, bytes] : model.bootFiles) {
            WriteFile(scratch + "/" + name, bytes);
            names.push_back(name);
        }
        // Adds checksum.kest to the scratch folder, so RegularFiles below picks it up and it
        // reaches the partition together with the images.
        WriteCksumList(scratch, names);
        boot_ = std::make_unique<BootPartition>(16 << 20);
        boot_->Write(RegularFiles(scratch));
        sandbox::RunProgram({"/bin/rm", "-rf", scratch});
    } else {
        BuildFlash(model.flash);
    }
}

Appliance::~Appliance()
{
    // Both loop devices are let go before the system image is unlinked; boot_ removes its own
    // image.
    boot_.reset();
    system_.reset();
    unlink(systemImage_.c_str());
}

std::map<std::string, std::string> Appliance::SystemPartitionFiles(const std::string &dir)
{
    sandbox::MakeDirs(kSystemMount);
    // Mounted read-only, so that looking at the files cannot change them.
    if (mount(kSystemPartition, kSystemMount, "ext4", MS_RDONLY, nullptr) != 0) {
        Fail(std::string("mount ") + kSystemPartition);
    }
    // `dir` is appended as it is, so it must start with a slash; an empty string means the
    // partition's top. The contents are copied out before the unmount.
    std::map<std::string, std::string> files = RegularFiles(kSystemMount + dir);
    if (umount(kSystemMount) != 0) {
        Fail(std::string("umount ") + kSystemMount);
    }
    return files;
}

// Sizes are chosen so that the old images fit their partitions and the new kernel does not. The
// system partition gets rootBytes plus 96 MiB: the default 4 MiB makes it 100 MiB.
SampleUpgrade MakeSampleUpgrade(bool usbBoot, uint64_t rootBytes)
{
    constexpr uint32_t kBlock = kSampleEraseBlock;
    SampleUpgrade sample;
    ApplianceModel &model = sample.model;
    model.usbBoot = usbBoot;
    // Room for the unpacked root file system, the margin and the copies for
    // the system migration.
    model.systemPartitionBytes = std::max<uint64_t>(64 << 20, rootBytes + (96 << 20));

    // Each image has its own seed, so a test can tell from the bytes which image, old or new, lies
    // in a partition.
    const std::string bootLoader = ImageBytes(200 << 10, 1);
    const std::string oldKernel = ImageBytes(1300 << 10, 2);
    const std::string oldRamdisk = ImageBytes(2200 << 10, 3);
    const std::string oldVendor = ImageBytes(20 << 10, 4);
    if (usbBoot) {
        model.bootFiles = {{"zImage", oldKernel}, {"rd.bin", oldRamdisk}, {"vendor", oldVendor}};
    } else {
        model.flash.eraseSize = kBlock;
        // With 64 KiB blocks the kernel partition holds 1536 KiB and the ramdisk partition 2560
        // KiB. The new kernel of 1576 KiB needs 25 blocks, and the new ramdisk of 2300 KiB still
        // fits the 39 blocks left to it. The directory's data stays empty, which makes FlashOf
        // generate it from these parts.
        model.flash.parts = {
            {"RedBoot", "/dev/mtd0", 4, bootLoader},
            {"zImage", "/dev/mtd1", 24, oldKernel},
            {"rd.gz", "/dev/mtd2", 40, oldRamdisk},
            {"vendor", "/dev/mtd3", 1, oldVendor},
            {"RedBoot Config", "/dev/mtd4", 1, ImageBytes(4 << 10, 5)},
            {"FIS directory", "/dev/mtd5", 1, ""},
        };
    }

    // The package keeps the model's unique name and raises the version from the default 4.1 build
    // 3202 to 4.2 build 3300.
    UpgradePackage &package = sample.package;
    package.release = {model.release.unique, 4, 2, 0, 3300};
    package.rootBytes = rootBytes;
    package.images = {
        // One erase block more than the kernel partition holds.
        {"zImage", ImageBytes(24 * kBlock + (40 << 10), 12)},
        {"rd.bin", ImageBytes(2300 << 10, 13)},
        {"vendor", ImageBytes(24 << 10, 14)},
    };
    // A USB-boot package carries a checksum list. A flash package instead brings the boot loader
    // with the very bytes already in the RedBoot partition.
    if (usbBoot) {
        package.checksumList = true;
    } else {
        package.images["RedBoot.msys"] = bootLoader;
    }
    return sample;
}

}  // namespace kest::test
