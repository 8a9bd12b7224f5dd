// The sample upgrade: a simulated appliance, a package for it and one run of
// the updater, with what the run showed and what it changed.

#include "tools.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>

#include "migration/sandboxed/migration_case.h"
#include "program_run.h"
#include "support/appliance/appliance.h"
#include "support/updater/appliance_model.h"
#include "support/updater/progress_capture.h"
#include "support/stand-ins/standin_cksum.h"
#include "support/appliance/zone_files.h"
#include "updt_boot.h"
#include "updt_data_stage.h"
#include "updt_report.h"

namespace kest::tools {

namespace {

using namespace kest::test;

const std::string kVolume = "/volume1";
// Built from kVolume during start-up, so it has to stay below it. The package lies on the volume
// itself, so the closing listing of kVolume also shows what the run left in this folder.
const std::string kWork = kVolume + "/upd@te";
// The migration case whose tree holds the settings of a long-used appliance,
// for the next boot to carry forward.
const std::string kConfiguration = "full-3100";

// The unit is chosen before rounding: 1023 gives "1023 B" and 1536 gives "1.5 KiB", but 1048575 is
// still below the MiB limit and shows as "1024.0 KiB".
std::string Size(uint64_t bytes)
{
    char text[32];
    if (bytes >= (1 << 20)) {
        snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
    } else if (bytes >= 1024) {
        snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    } else {
        snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    }
    return text;
}

void Heading(const std::string &text)
{
    printf("\n--- %s\n", text.c_str());
}

// How many files a folder holds, and their bytes.
std::pair<int, uint64_t> Content(const std::string &dir)
{
    std::pair<int, uint64_t> content{0, 0};
    // A folder that cannot be opened leaves this null, so the loop is skipped and the result stays
    // 0 files and 0 bytes.
    std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(dir.c_str()), closedir);
    while (listing) {
        const dirent *entry = readdir(listing.get());
        if (entry == nullptr) {
            break;
        }
        std::string name = entry->d_name;
        struct stat st;
        // lstat does not follow links: a link counts as one file with its own size, and a link to
        // a folder further up cannot send the recursion round in circles.
        if (name == "." || name == ".." || lstat((dir + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            std::pair<int, uint64_t> below = Content(dir + "/" + name);
            content.first += below.first;
            content.second += below.second;
        } else {
            content.first += 1;
            content.second += static_cast<uint64_t>(st.st_size);
        }
    }
    return content;
}

// The files below dir, with sizes, one level of folders deep.
void PrintTree(const std::string &dir, const std::string &indent = "  ", int depth = 0)
{
    std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(dir.c_str()), closedir);
    if (!listing) {
        printf("%s(none)\n", indent.c_str());
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(listing.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "lost+found") {
            names.push_back(name);
        }
    }
    // readdir gives names in no set order; sorting keeps the listings of two runs comparable.
    std::sort(names.begin(), names.end());
    for (const auto &name : names) {
        struct stat st;
        std::string path = dir + "/" + name;
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        // Only folders directly below the first dir are opened; deeper ones become one line with
        // the totals from Content. For kVolume, upd@te is listed entry by entry, while a folder
        // inside it shows just its size and file count.
        if (S_ISDIR(st.st_mode) && depth < 1) {
            printf("%s%s/\n", indent.c_str(), name.c_str());
            PrintTree(path, indent + "  ", depth + 1);
        } else if (S_ISDIR(st.st_mode)) {
            std::pair<int, uint64_t> content = Content(path);
            printf("%s%-28s %10s  (%d file%s)\n", indent.c_str(), (name + "/").c_str(),
                   Size(content.second).c_str(), content.first, content.first == 1 ? "" : "s");
        } else {
            printf("%s%-28s %10s\n", indent.c_str(), name.c_str(),
                   Size(static_cast<uint64_t>(st.st_size)).c_str());
        }
    }
    if (names.empty()) {
        printf("%s(empty)\n", indent.c_str());
    }
}

void PrintFile(const std::string &path)
{
    std::string text = Exists(path) ? ReadFile(path) : "(none)\n";
    // The last line may lack its newline: for "a\nb" the first pass prints a and sets start to 2,
    // the second prints b and sets start to 4, past the end. A closing newline adds no blank line.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        printf("  %s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// The directory entries and what each partition's image checks to.
void PrintFlash(const FlashState &now, const FlashState *before)
{
    printf("  %-15s %-10s %-10s %-9s %-9s %10s\n", "entry", "device", "base", "size", "length",
           "image crc");
    for (size_t i = 0; i < now.directory.size(); ++i) {
        const FisEntry &entry = now.directory[i];
        std::string device = "/dev/mtd" + std::to_string(i);
        // flashBase is an address, while Bytes takes an offset into the image: with a flash base
        // of 0x1000, an entry at 0x3000 starts at offset 0x2000.
        uint32_t offset = entry.flashBase - now.flash.base;
        // The smaller value keeps the checksum inside the entry's own partition, even if the
        // recorded data length exceeds its size.
        uint32_t length = std::min<uint32_t>(entry.dataLength, entry.size);
        uint32_t crc = PosixCksumOf(now.Bytes(offset, length));
        bool changed = false;
        // Entries are matched by position, not by name; the bound covers an earlier directory that
        // is shorter than this one.
        if (before != nullptr && i < before->directory.size()) {
            const FisEntry &old = before->directory[i];
            uint32_t oldOffset = old.flashBase - before->flash.base;
            changed =
                !(old == entry) ||
                PosixCksumOf(before->Bytes(oldOffset, std::min(old.dataLength, old.size))) != crc;
        }
        printf("  %-15s %-10s 0x%08X %-9s %-9s %10u%s\n", entry.name.c_str(), device.c_str(),
               entry.flashBase, Size(entry.size).c_str(), Size(entry.dataLength).c_str(), crc,
               changed ? "  <- changed" : "");
    }
}

void PrintBootFiles(const std::map<std::string, std::string> &now,
                    const std::map<std::string, std::string> *before)
{
    for (const auto &[name, bytes] : now) {
        // A name the earlier set lacks counts as changed too. The count test has to come first, as
        // at() throws for a missing key.
        bool changed = before != nullptr && (!before->count(name) || before->at(name) != bytes);
        printf("  %-16s %10s  crc %10u%s\n", name.c_str(), Size(bytes.size()).c_str(),
               PosixCksumOf(bytes), changed ? "  <- changed" : "");
    }
}

// Prints the progress lines while the run goes on, dropping repeats of the
// line before: one output line per stage, its numbers after its letter.
class ProgressPrinter {
public:
    ProgressPrinter() : thread_([this] { Loop(); }) {}
    ~ProgressPrinter()
    {
        // The flag must be set before the join, or Loop would never end. Printing once more after
        // the join catches lines that came after its last poll.
        stop_ = true;
        thread_.join();
        Print(capture_.Lines());
        printf("\n");
    }
    const std::string &Last() const { return last_; }

private:
    void Loop()
    {
        while (!stop_) {
            Print(capture_.Lines());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void Print(const std::vector<std::string> &lines)
    {
        for (const auto &line : lines) {
            // A line needs a stage letter, a colon and at least one more character, as in "A:50".
            // Only the line printed last is compared, so an older value can appear again.
            if (line == last_ || line.size() < 3 || line[1] != ':') {
                continue;
            }
            const std::string number = line.substr(2);
            // A new letter starts a new output line; for the first one stage_ is still 0 and no
            // line break is needed. Column 4 stands for two spaces, the letter and the colon.
            if (line[0] != stage_) {
                printf("%s  %c:", stage_ == 0 ? "" : "\n", line[0]);
                stage_ = line[0];
                column_ = 4;
            } else if (column_ + number.size() + 1 > 96) {
                // The number would run past column 96, so it moves to a fresh line under the
                // numbers above. Each takes its length plus a space: 100 adds 4 columns.
                printf("\n    ");
                column_ = 4;
            }
            printf(" %s", number.c_str());
            column_ += number.size() + 1;
            last_ = line;
        }
        // A stage's line has no newline while its numbers come in, so a line-buffered stdout would
        // hold them back without this.
        fflush(stdout);
    }

    ProgressCapture capture_;
    std::string last_;
    char stage_ = 0;
    size_t column_ = 0;
    std::atomic<bool> stop_{false};
    // Declared last because members are built in this order: Loop starts at once and uses the
    // capture, the last line and the stop flag, which must exist by then.
    std::thread thread_;
};

}  // namespace

int Demo(bool usbBoot, const std::string &updater, uint64_t rootBytes)
{
    printf("=== Sample upgrade on a %s model ===\n",
           usbBoot ? "USB-boot (boot partition /dev/kestboot2)"
                   : "flash-booted (boot flash /dev/mtd0-5)");
    SampleUpgrade sample = MakeSampleUpgrade(usbBoot, rootBytes);
    sample.package.updater = updater;
    if (!usbBoot) {
        const MigrationCase settings = ReadMigrationCase(kConfiguration);
        sample.model.configuration = settings.beforeDir;
        sample.model.fillValues = FillValues;
        InstallZones(settings.zones);
    }
    // Mounted before the package is built, since kWork lies on it. An 8 MiB root gives a volume of
    // 2 * 8 + 64 = 80 MiB.
    MountVolume(kVolume, 2 * rootBytes + (64 << 20), "/dev/md2");
    Appliance appliance(sample.model);
    const Release &installed = sample.model.release;
    printf(
        "appliance: model %s, installed version %d.%d build %d, system partition %s, data volume %s\n",
        installed.unique.c_str(), installed.major, installed.minor, installed.build,
        kSystemPartition, kVolume.c_str());
    if (!usbBoot) {
        printf("settings: the before/ tree of the migration case %s\n", kConfiguration.c_str());
    }

    PackageSizes sizes = BuildUpgradePackage(kWork, sample.package);
    Heading("upgrade package " + kWork);
    PrintTree(kWork);
    printf("  VERSION:\n");
    PrintFile(kWork + "/VERSION");
    printf("  (sizes in KB: root %lld, packages %lld, index %lld, from the content)\n",
           static_cast<long long>(sizes.extract), static_cast<long long>(sizes.packages),
           static_cast<long long>(sizes.indexdb));

    // The state has to be read before the updater runs, as the "changed" marks of the later
    // listing compare against it. Only the one that fits the boot type is filled.
    FlashState flashBefore;
    std::map<std::string, std::string> bootBefore;
    if (usbBoot) {
        bootBefore = appliance.Boot()->Files();
        Heading("boot partition before");
        PrintBootFiles(bootBefore, nullptr);
    } else {
        flashBefore = ReadFlash();
        Heading("boot flash before");
        PrintFlash(flashBefore, nullptr);
    }

    Heading("$ " + kWork + "/updater    (progress lines as they come)");
    printf(
        "  A checks the package, P writes the boot images, C stages the new system on the\n"
        "  volume, R ends the run; each number is how far the stage is in percent, and the\n"
        "  last one 0 for success or the failure's result code, negated\n");
    ProgramRun run;
    std::string last;
    {
        // The printer lives only in this block: leaving it joins its thread and ends its output
        // line, so the summary below cannot land among the progress numbers.
        ProgressPrinter progress;
        run = RunMeasured({kWork + "/updater"});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        last = progress.Last();
    }
    // The status need not come from the updater: RunMeasured gives 127 when the program cannot be
    // executed, and 128 plus the signal number when a signal ended it, such as 137 for SIGKILL.
    const char *key = UPDTResultKey(run.status);
    char peak[32] = "unknown";
    // A negative peak means it could not be measured and leaves "unknown" standing. Otherwise it
    // is in KB: 8704 prints as 8.5 MiB.
    if (run.peakKB >= 0) {
        snprintf(peak, sizeof peak, "%.1f MiB", run.peakKB / 1024.0);
    }
    printf("  exit status %d (%s), last progress line %s, %.1f s, peak memory %s\n", run.status,
           key ? key : "no result of the updater", last.c_str(), run.seconds, peak);

    Heading("history log " UPDT_HISTORY_LOG);
    PrintFile(UPDT_HISTORY_LOG);
    Heading("message file /tmp/update.message");
    PrintFile("/tmp/update.message");

    if (usbBoot) {
        Heading("boot partition after");
        PrintBootFiles(appliance.Boot()->Files(), &bootBefore);
    } else {
        Heading("boot flash after");
        PrintFlash(ReadFlash(), &flashBefore);
    }
    Heading("staged on " + kVolume + " for the next boot");
    PrintTree(kVolume);
    if (usbBoot) {
        printf("  (" KEST_BOOT_BACKUP_DIR
               "/ holds the boot partition's old images, saved before\n"
               "  the install: a failed install puts them back)\n");
    }
    Heading("kept on the system partition for a system migration (" UPDT_SYSTEM_PATCH_DIR ")");
    for (const auto &[name, bytes] : appliance.SystemPartitionFiles(UPDT_SYSTEM_PATCH_DIR)) {
        printf("  %-28s %10s\n", name.c_str(), Size(bytes.size()).c_str());
    }
    // A failed run stops only here, after the listings, so they still show what it left behind.
    // Its status is passed on and the next boot is not tried.
    if (run.status != 0) {
        printf("\n");
        return run.status;
    }
    // NextBoot gives the status of the first walk that failed, or 0, and Demo returns it: a good
    // updater run with a failed walk still ends in failure. A USB run has no walks.
    int walks = usbBoot ? 0 : NextBoot(updater, sample.model.configuration);
    const Release &next = sample.package.release;
    printf(
        "%sNext: reboot the appliance to start version %d.%d build %d. Its start unpacks the\n"
        "system staged on %s and carries the settings forward%s.\n",
        usbBoot ? "\n" : "", next.major, next.minor, next.build, kVolume.c_str(),
        usbBoot ? "" : ", walking as shown above");
    return walks;
}

}  // namespace kest::tools
