// The upgrade benchmark: the whole upgrade of a flash-booted appliance against
// its floor, in one sandbox, each going first in turn. The floor is the work
// no upgrade can avoid, done by plain tools: the root archive decompressed
// onto the volume, the images written into the flash and what the simulated
// flash costs on top, and the copies the upgrade must make besides (the boot
// loader padded for its comparison, the backup of the flash, the files kept
// for a system migration).

#include "tools.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_run.h"
#include "rounds.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/updater/appliance_model.h"
#include "plat_flash_sim.h"
#include "shared_names.h"
#include "owned_ptr.h"
#include "unique_fd.h"
#include "updt_data_stage.h"
#include "updt_flash.h"
#include "updt_mount.h"

namespace kest::tools {

namespace {

using namespace kest::test;
using Clock = std::chrono::steady_clock;

const std::string kVolume = "/volume1";
const std::string kWork = kVolume + "/upd@te";

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Run(const std::vector<std::string> &argv, const std::string &out = "")
{
    if (sandbox::RunProgram(argv, out) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
}

// What the checks and the syncs within the floor's parts cost, each timed
// on its own too: the share of the run that each guarantee takes.
struct Checks {
    double readBack = 0;  // the written images read back through the flash
    double syncs = 0;     // every sync of the floor
    // The system-migration copies compared with their files, as the updater
    // does it; not a part of the floor, which holds only the specified work.
    double copiesCompared = 0;
};
Checks gChecks;

// The syncs are the calls themselves, as the updater makes them: the floor
// starts no program for them.
void Sync(const std::string &path, bool wholeFileSystem = false)
{
    auto start = Clock::now();
    kest::base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || (wholeFileSystem ? syncfs(fd.Get()) : fsync(fd.Get())) != 0) {
        throw std::runtime_error("cannot sync " + path);
    }
    gChecks.syncs += Since(start);
}

// The images the upgrade writes and the devices that take them.
const std::vector<std::pair<std::string, std::string>> kWrites = {
    {"zImage", "/dev/mtd1"}, {"rd.bin", "/dev/mtd2"}, {"vendor", "/dev/mtd3"}};

// The flash as the upgrade leaves it, with the partitions it writes erased:
// where the unavoidable work puts the images.
FlashLayout ErasedForTheImages(const SampleUpgrade &sample)
{
    FlashLayout layout = sample.model.flash;
    layout.locked = false;  // as the updater leaves the blocks it writes
    for (FlashPart &part : layout.parts) {
        for (const auto &write : kWrites) {
            if (part.device == write.second) {
                part.data.clear();
            }
        }
        // The kernel takes one block of the ramdisk's partition.
        part.blocks += part.device == "/dev/mtd1" ? 1 : part.device == "/dev/mtd2" ? -1 : 0;
    }
    return layout;
}

// The boot loader's comparison with its partition, as the planning makes it:
// both summed by cksum, the image through a copy padded with erased bytes to
// the partition's size.
double BootLoaderComparison(const FlashPart &bootLoader)
{
    const std::string copy = KEST_FLASH_PADDED_COPY;
    auto start = Clock::now();
    Run({"/usr/bin/cksum", bootLoader.device}, "/dev/null");
    Run({"/bin/cp", kWork + "/RedBoot.msys", copy});
    struct stat partition, image;
    if (stat(bootLoader.device.c_str(), &partition) != 0 || stat(copy.c_str(), &image) != 0) {
        throw std::runtime_error("the boot loader's copy cannot be padded");
    }
    if (partition.st_size > image.st_size) {
        const std::string erased(static_cast<size_t>(partition.st_size - image.st_size), '\xFF');
        FILE *out = fopen(copy.c_str(), "ab");
        bool written =
            out != nullptr && fwrite(erased.data(), 1, erased.size(), out) == erased.size();
        if (out == nullptr || fclose(out) != 0 || !written) {
            throw std::runtime_error("the boot loader's copy cannot be padded");
        }
    }
    Run({"/usr/bin/cksum", copy}, "/dev/null");
    double seconds = Since(start);
    unlink(copy.c_str());
    return seconds;
}

std::string FlashBackupFolder()
{
    return kWork + "/" UPDT_BACKUP_FOLDER;
}

// What the writing of the flash needs first: every partition copied whole
// into the work directory's folder, the copies and the folder synced, as the
// rollback would read them.
double FlashBackup(const FlashLayout &flash)
{
    const std::string folder = FlashBackupFolder();
    auto start = Clock::now();
    Run({"/bin/rm", "-rf", folder});
    Run({"/bin/mkdir", "-p", folder});
    for (const FlashPart &part : flash.parts) {
        const std::string copy = folder + "/mtd_" + part.name;
        Run({"/bin/dd", "if=" + part.device, "of=" + copy, "bs=16384", "status=none"});
        Sync(copy);
    }
    Sync(folder);
    return Since(start);
}

// The archive decompressed onto the volume, on its medium before the next
// boot may take it, and the images written into the flash.
double UnpackAndWriteImages()
{
    auto start = Clock::now();
    Run({UPDT_XZ_PROGRAM, "-dc", kWork + "/" UPDT_PACKAGE_ARCHIVE}, kVolume + "/" UPDT_STAGED_TAR);
    Sync(kVolume, true);
    for (const auto &[image, device] : kWrites) {
        Run({"/bin/dd", "if=" + kWork + "/" + image, "of=" + device, "bs=16384", "conv=notrunc",
             "status=none"});
    }
    double seconds = Since(start);
    unlink((kVolume + "/" UPDT_STAGED_TAR).c_str());
    return seconds;
}

// Both files read through two small buffers, as the updater compares a copy
// with its file: no fresh memory to fault in.
bool SameContent(const std::string &one, const std::string &other)
{
    kest::base::UniqueFile a(fopen(one.c_str(), "rb")), b(fopen(other.c_str(), "rb"));
    if (!a || !b) {
        return false;
    }
    char x[8192], y[8192];
    for (;;) {
        size_t got = fread(x, 1, sizeof x, a.get());
        if (fread(y, 1, sizeof y, b.get()) != got || memcmp(x, y, got) != 0) {
            return false;
        }
        if (got < sizeof x) {
            return feof(a.get()) && feof(b.get());
        }
    }
}

// The copies kept for a system migration: the new kernel, ramdisk, updater
// and version file in a fresh folder of the system partition, mounted for
// them and synced before it is unmounted.
double MigrationCopy()
{
    const std::string root = UPDT_SCRATCH_ROOT;
    const std::string folder = root + UPDT_SYSTEM_PATCH_DIR;
    auto start = Clock::now();
    Run({"/bin/mkdir", "-p", root});
    Run({"/bin/mount", kSystemPartition, root});
    Run({"/bin/rm", "-rf", folder});
    Run({"/bin/mkdir", "-p", folder});
    const char *const names[] = {"zImage", "rd.bin", "updater", "VERSION"};
    for (const char *name : names) {
        Run({"/bin/cp", "-f", kWork + "/" + name, folder});
    }
    Sync(folder, true);
    // The check is the updater's own: timed apart, left out of the part.
    auto checked = Clock::now();
    for (const char *name : names) {
        if (!SameContent(kWork + "/" + name, folder + "/" + name)) {
            throw std::runtime_error(std::string("the copy of ") + name + " differs");
        }
    }
    gChecks.copiesCompared += Since(checked);
    start += Clock::now() - checked;
    Run({"/bin/umount", "-f", root});
    return Since(start);
}

// What the simulation costs on top: it takes in what dd wrote into the
// device files (programming its image under the rules of the flash), and
// the images are read back through it.
double SimulatedFlash(const SampleUpgrade &sample)
{
    auto start = Clock::now();
    flashsim::Flash flash;
    if (flashsim::Load("/dev", flash) != 0) {
        throw std::runtime_error("the simulated flash cannot be read");
    }
    auto readBack = Clock::now();
    for (const auto &[image, device] : kWrites) {
        Run({"/bin/dd", "if=" + device, "of=/dev/null", "bs=16384", "iflag=count_bytes",
             "count=" + std::to_string(sample.package.images.at(image).size()), "status=none"});
    }
    gChecks.readBack += Since(readBack);
    double seconds = Since(start);
    std::vector<std::string> violations = flashsim::Violations("/dev");
    if (!violations.empty()) {
        throw std::runtime_error("the images broke a rule of the flash: " + violations.front());
    }
    return seconds;
}

// The appliance and the package as they were before an upgrade.
void Reset(const FlashLayout &flash)
{
    BuildFlash(flash);
    unlink((kVolume + "/" UPDT_STAGED_TAR).c_str());
    if (Exists(kVolume + "/" UPDT_STAGED_PACKAGES)) {
        Run({"/bin/mv", kVolume + "/" UPDT_STAGED_PACKAGES, kWork + "/" UPDT_PACKAGE_PACKAGES});
    }
    if (Exists(kVolume + "/" UPDT_STAGED_INDEXDB)) {
        Run({"/bin/mv", kVolume + "/" UPDT_STAGED_INDEXDB, kWork + "/" UPDT_PACKAGE_INDEXDB});
    }
}

// The floor's parts, each timed and printed on its own.
enum FloorPart { kComparison, kBackup, kUnpackAndWrite, kFlash, kMigration, kParts };
const char *const kPartNames[kParts] = {"boot-loader comparison", "flash backup",
                                        "unpacking and image writes", "simulated flash",
                                        "system-migration copy"};

// One run of the floor, from the flash as it was before the upgrade.
std::array<double, kParts> RunFloor(const SampleUpgrade &sample, const FlashLayout &erased)
{
    std::array<double, kParts> seconds{};
    gChecks = Checks{};
    Reset(sample.model.flash);
    seconds[kComparison] = BootLoaderComparison(sample.model.flash.parts.front());
    seconds[kBackup] = FlashBackup(sample.model.flash);
    Reset(erased);
    seconds[kUnpackAndWrite] = UnpackAndWriteImages();
    seconds[kFlash] = SimulatedFlash(sample);
    seconds[kMigration] = MigrationCopy();
    // The upgrade removes its backup once it has succeeded: not a copy.
    Run({"/bin/rm", "-rf", FlashBackupFolder()});
    return seconds;
}

struct Figures {
    uint64_t rootBytes = 0;
    Times updater;
    std::array<Times, kParts> parts;
    long peakKB = 0;
    // The build compared against, when one was named.
    Times against;
    long againstPeakKB = 0;
    Times readBack, syncs, copiesCompared;

    // The floor: the sum of its parts' bests, or of their medians.
    double FloorSum(double (Times::*figure)() const) const
    {
        double sum = 0;
        for (const Times &part : parts) {
            sum += (part.*figure)();
        }
        return sum;
    }
};

// One run of an updater build, put in the package's place first.
ProgramRun RunUpdater(const SampleUpgrade &sample, const std::string &build)
{
    Reset(sample.model.flash);
    Run({"/bin/cp", build, kWork + "/updater"});
    ProgramRun run = RunMeasured({kWork + "/updater"});
    if (run.status != 0) {
        throw std::runtime_error(build + ": the upgrade failed with " + std::to_string(run.status));
    }
    return run;
}

Figures Measure(const std::string &updater, const std::string &against, uint64_t rootBytes,
                int rounds)
{
    printf("\n%llu MiB package:\n", static_cast<unsigned long long>(rootBytes >> 20));
    SampleUpgrade sample = MakeSampleUpgrade(false, rootBytes);
    sample.package.updater = updater;
    const FlashLayout erased = ErasedForTheImages(sample);
    // The package, the archive decompressed once, and the margin.
    MountVolume(kVolume, 2 * rootBytes + (rootBytes / 2) + (64 << 20), "/dev/md2");
    Figures figures;
    figures.rootBytes = rootBytes;
    {
        Appliance appliance(sample.model);
        auto start = Clock::now();
        PackageSizes sizes = BuildUpgradePackage(kWork, sample.package);
        printf("  package built in %.1f s: hda1.tgz unpacks to %lld KB\n", Since(start),
               static_cast<long long>(sizes.extract));
        // The floor, the updater and the build it is compared against: each
        // goes first in turn, so that none always finds the caches another
        // warmed.
        const int runs = against.empty() ? 2 : 3;
        for (int round = 0; round < rounds; ++round) {
            std::array<double, kParts> floorTimes{};
            ProgramRun run, other;
            std::string order;
            for (int turn = 0; turn < runs; ++turn) {
                switch ((round + turn) % runs) {
                case 0:
                    floorTimes = RunFloor(sample, erased);
                    order += order.empty() ? "floor" : ", floor";
                    break;
                case 1:
                    run = RunUpdater(sample, updater);
                    order += order.empty() ? "updater" : ", updater";
                    break;
                default:
                    other = RunUpdater(sample, against);
                    order += order.empty() ? "against" : ", against";
                    break;
                }
            }
            double floorSeconds = 0;
            std::string partsText;
            for (int part = 0; part < kParts; ++part) {
                floorSeconds += floorTimes[part];
                char text[64];
                snprintf(text, sizeof text, "%s%s %.3f", part == 0 ? "" : ", ", kPartNames[part],
                         floorTimes[part]);
                partsText += text;
                figures.parts[part].seconds.push_back(floorTimes[part]);
            }
            const Checks checks = gChecks;
            figures.readBack.seconds.push_back(checks.readBack);
            figures.syncs.seconds.push_back(checks.syncs);
            figures.copiesCompared.seconds.push_back(checks.copiesCompared);
            printf("  round %d (%s): updater %.2f s (peak %ld KB), ", round + 1, order.c_str(),
                   run.seconds, run.peakKB);
            if (!against.empty()) {
                printf("against %.2f s (peak %ld KB), ", other.seconds, other.peakKB);
                figures.against.seconds.push_back(other.seconds);
                figures.againstPeakKB = std::max(figures.againstPeakKB, other.peakKB);
            }
            printf(
                "floor %.2f s: %s; within them the read-back %.3f, the syncs %.3f; the "
                "copies compared %.3f\n",
                floorSeconds, partsText.c_str(), checks.readBack, checks.syncs,
                checks.copiesCompared);
            figures.updater.seconds.push_back(run.seconds);
            figures.peakKB = std::max(figures.peakKB, run.peakKB);
            Reset(sample.model.flash);
        }
    }
    umount2(kVolume.c_str(), MNT_DETACH);
    return figures;
}

void PrintRow(const char *name, const Figures &f, const Times &times, long peakKB)
{
    printf("%-10s %-8s %9.2fs / %6.2fs %9.2fs / %6.2fs %6.2f / %6.2f %9.1f MiB\n",
           (std::to_string(f.rootBytes >> 20) + " MiB").c_str(), name, times.Best(), times.Median(),
           f.FloorSum(&Times::Best), f.FloorSum(&Times::Median),
           times.Best() / f.FloorSum(&Times::Best), times.Median() / f.FloorSum(&Times::Median),
           peakKB / 1024.0);
}

}  // namespace

int Bench(const std::string &updater, const std::string &against,
          const std::vector<uint64_t> &rootSizes, int rounds)
{
    printf(
        "Upgrade of a flash-booted appliance; %d rounds each, the updater and its floor in turn\n"
        "first. The floor, each part done by plain tools: the boot-loader comparison (cksum of\n"
        "/dev/mtd0 and of the image copied to /tmp and padded to the partition's size); the flash\n"
        "backup (dd of every partition into b@ckup, synced); unpacking and image writes (xz -dc of\n"
        "hda1.tgz to the volume, synced, and dd of the written images to the flash files); the\n"
        "simulated flash (the simulation taking those writes in and the images read back through\n"
        "it with dd); the system-migration copy (cp of zImage, rd.bin, updater and VERSION to\n"
        "/.kest/patch of the mounted system partition, synced). The ratio is the updater's time\n"
        "over the floor, the sum of its parts.\n",
        rounds);
    if (!against.empty()) {
        printf("Against: %s, run in the same rounds.\n", against.c_str());
    }
    std::vector<Figures> all;
    for (uint64_t size : rootSizes) {
        all.push_back(Measure(updater, against, size, rounds));
    }
    printf("\nBest / median:\n%-10s %-8s %20s %20s %15s %13s\n", "package", "run", "time", "floor",
           "ratio", "peak memory");
    for (const Figures &f : all) {
        PrintRow("updater", f, f.updater, f.peakKB);
        if (!against.empty()) {
            PrintRow("against", f, f.against, f.againstPeakKB);
        }
        for (int part = 0; part < kParts; ++part) {
            printf("  %-28s %8.3fs / %6.3fs\n", kPartNames[part], f.parts[part].Best(),
                   f.parts[part].Median());
        }
        const std::pair<const char *, const Times *> checks[] = {
            {"within them: read-back", &f.readBack},
            {"within them: the syncs", &f.syncs},
            {"copies compared (own)", &f.copiesCompared}};
        for (const auto &[name, times] : checks) {
            printf("  %-28s %8.3fs / %6.3fs  (%.1f%% of the updater's median)\n", name,
                   times->Best(), times->Median(), 100 * times->Median() / f.updater.Median());
        }
    }
    return 0;
}

}  // namespace kest::tools
