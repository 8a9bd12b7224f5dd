// The upgrade benchmark: the whole upgrade of a flash-booted appliance against
// the work no upgrade can avoid (decompressing the root archive onto the
// volume and writing the images into the flash), in one sandbox, alternating.

#include "tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

#include "program_run.h"
#include "sandbox/mounts.h"
#include "support/appliance.h"
#include "support/appliance_model.h"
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

// The appliance and the package as they were before an upgrade.
void Reset(const SampleUpgrade &sample)
{
    BuildFlash(sample.model.flash);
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
    double updater = 0;
    double unavoidable = 0;
    long peakKB = 0;
};

Figures Measure(const std::string &updater, uint64_t rootBytes, int rounds)
{
    printf("\n%llu MiB package:\n", static_cast<unsigned long long>(rootBytes >> 20));
    SampleUpgrade sample = MakeSampleUpgrade(false, rootBytes);
    sample.package.updater = updater;
    // The package, the archive decompressed once, and the margin.
    MountVolume(kVolume, 2 * rootBytes + (rootBytes / 2) + (64 << 20), "/dev/md2");
    Figures figures{rootBytes, 1e9, 1e9, 0};
    {
        Appliance appliance(sample.model);
        auto start = Clock::now();
        PackageSizes sizes = BuildUpgradePackage(kWork, sample.package);
        printf("  package built in %.1f s: hda1.tgz unpacks to %lld KB\n", Since(start),
               static_cast<long long>(sizes.extract));
        for (int round = 0; round < rounds; ++round) {
            double alone = Unavoidable();
            Reset(sample);
            ProgramRun run = RunMeasured({kWork + "/updater"});
            if (run.status != 0) {
                throw std::runtime_error("the upgrade failed with " + std::to_string(run.status));
            }
            printf("  round %d: updater %.2f s (peak %ld KB), unavoidable work %.2f s\n", round + 1,
                   run.seconds, run.peakKB, alone);
            figures.updater = std::min(figures.updater, run.seconds);
            figures.unavoidable = std::min(figures.unavoidable, alone);
            figures.peakKB = std::max(figures.peakKB, run.peakKB);
            Reset(sample);
        }
    }
    umount2(kVolume.c_str(), MNT_DETACH);
    return figures;
}

}  // namespace

int Bench(const std::string &updater, const std::vector<uint64_t> &rootSizes, int rounds)
{
    printf("Upgrade of a flash-booted appliance; best of %d rounds each. The unavoidable work:\n"
           "xz -dc of hda1.tgz to the volume and dd of the written images to the flash files.\n",
           rounds);
    std::vector<Figures> all;
    for (uint64_t size : rootSizes) {
        all.push_back(Measure(updater, size, rounds));
    }
    printf("\n%-16s %10s %14s %8s %20s\n", "package", "updater", "unavoidable", "ratio",
           "updater peak memory");
    for (const Figures &f : all) {
        printf("%-16s %9.2fs %13.2fs %8.3f %16.1f MiB\n",
               (std::to_string(f.rootBytes >> 20) + " MiB").c_str(), f.updater, f.unavoidable,
               f.updater / f.unavoidable, f.peakKB / 1024.0);
    }
    return 0;
}

}  // namespace kest::tools
