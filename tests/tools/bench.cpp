// The upgrade benchmark: the whole upgrade of a flash-booted appliance against
// the work no upgrade can avoid (decompressing the root archive onto the
// volume and writing the images into the flash) and what the simulated flash
// costs on top, in one sandbox, each going first in turn.

#include "tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

#include "program_run.h"
#include "rounds.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/updater/appliance_model.h"
#include "plat_flash_sim.h"
#include "updt_data_stage.h"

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

double Unavoidable()
{
    auto start = Clock::now();
    Run({UPDT_XZ_PROGRAM, "-dc", kWork + "/" UPDT_PACKAGE_ARCHIVE}, kVolume + "/" UPDT_STAGED_TAR);
    for (const auto &[image, device] : kWrites) {
        Run({"/bin/dd", "if=" + kWork + "/" + image, "of=" + device, "bs=16384", "conv=notrunc",
             "status=none"});
    }
    double seconds = Since(start);
    unlink((kVolume + "/" UPDT_STAGED_TAR).c_str());
    return seconds;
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
    for (const auto &[image, device] : kWrites) {
        Run({"/bin/dd", "if=" + device, "of=/dev/null", "bs=16384", "iflag=count_bytes",
             "count=" + std::to_string(sample.package.images.at(image).size()), "status=none"});
    }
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

struct Figures {
    uint64_t rootBytes = 0;
    Times updater, unavoidable, flash;
    long peakKB = 0;
};

Figures Measure(const std::string &updater, uint64_t rootBytes, int rounds)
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
        for (int round = 0; round < rounds; ++round) {
            double alone = 0;
            double flash = 0;
            auto work = [&] {
                Reset(erased);
                alone = Unavoidable();
                flash = SimulatedFlash(sample);
            };
            // Each goes first in every other round: neither always finds
            // the caches the other warmed.
            bool workFirst = round % 2 == 0;
            if (workFirst) {
                work();
            }
            Reset(sample.model.flash);
            ProgramRun run = RunMeasured({kWork + "/updater"});
            if (run.status != 0) {
                throw std::runtime_error("the upgrade failed with " + std::to_string(run.status));
            }
            if (!workFirst) {
                work();
            }
            printf(
                "  round %d (%s first): updater %.2f s (peak %ld KB), unavoidable work %.2f s, "
                "simulated flash %.2f s\n",
                round + 1, workFirst ? "unavoidable work" : "updater", run.seconds, run.peakKB,
                alone, flash);
            figures.updater.seconds.push_back(run.seconds);
            figures.unavoidable.seconds.push_back(alone);
            figures.flash.seconds.push_back(flash);
            figures.peakKB = std::max(figures.peakKB, run.peakKB);
            Reset(sample.model.flash);
        }
    }
    umount2(kVolume.c_str(), MNT_DETACH);
    return figures;
}

}  // namespace

int Bench(const std::string &updater, const std::vector<uint64_t> &rootSizes, int rounds)
{
    printf(
        "Upgrade of a flash-booted appliance; %d rounds each, the updater and the rest in turn\n"
        "first. The unavoidable work: xz -dc of hda1.tgz to the volume and dd of the written images\n"
        "to the flash files; the simulated flash: the simulation taking those writes in and the\n"
        "images read back through it with dd. The ratio is the updater's time over both.\n",
        rounds);
    std::vector<Figures> all;
    for (uint64_t size : rootSizes) {
        all.push_back(Measure(updater, size, rounds));
    }
    printf("\nBest / median:\n%-10s %20s %20s %20s %15s %13s\n", "package", "updater",
           "unavoidable work", "simulated flash", "ratio", "peak memory");
    for (const Figures &f : all) {
        printf("%-10s %9.2fs / %6.2fs %9.2fs / %6.2fs %9.2fs / %6.2fs %6.2f / %6.2f %9.1f MiB\n",
               (std::to_string(f.rootBytes >> 20) + " MiB").c_str(), f.updater.Best(),
               f.updater.Median(), f.unavoidable.Best(), f.unavoidable.Median(), f.flash.Best(),
               f.flash.Median(), f.updater.Best() / (f.unavoidable.Best() + f.flash.Best()),
               f.updater.Median() / (f.unavoidable.Median() + f.flash.Median()), f.peakKB / 1024.0);
    }
    return 0;
}

}  // namespace kest::tools
