/*
 * Lays out a simulated appliance and its packages, runs a program against them and reads back what
 * it left. SystemFiles renders a version's settings as text; WriteSystem puts that text under a
 * root, and a disk can be filled with the same map through MakeDisk. LaunchAs blocks until the
 * program has ended and returns its status with its output. The readers of progress, message and
 * mounts look at the live files, so they show the state at the moment of the call. A failed mount,
 * fork or wait throws std::runtime_error.
 */
#include "updater_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/appliance/appliance.h"
#include "support/harness/capabilities.h"
#include "support/stand-ins/standin_get_key_value.h"
#include "support/stand-ins/standin_sfdisk.h"
#include "updt_report.h"

namespace kest::test {

const char kAbsent[] = "<absent>";

namespace {

// Keeps the order of the pairs and quotes values without escaping, so a value must not hold a
// double quote itself. The test against kAbsent compares text, not addresses.
std::string KeyLines(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    std::string text;
    for (const auto &[key, value] : pairs) {
        if (value != kAbsent) {
            text += key + "=\"" + value + "\"\n";
        }
    }
    return text;
}

}  // namespace

std::map<std::string, std::string> SystemFiles(const SystemVersion &version)
{
    // The paths have no leading slash, so they fit both under a root and as the files of MakeDisk.
    return {
        {"etc.defaults/kestinfo.conf",
         KeyLines({{"unique", version.unique}, {"supportraid", version.raid ? "yes" : "no"}})},
        {"etc.defaults/VERSION", KeyLines({{"majorversion", version.major},
                                           {"minorversion", version.minor},
                                           {"buildphase", version.buildPhase},
                                           {"buildnumber", version.build}})},
    };
}

void WriteSystem(const std::string &root, const SystemVersion &version)
{
    for (const auto &[path, content] : SystemFiles(version)) {
        WriteFile(root + "/" + path, content);
    }
}

PackageKeys NewerPackage()
{
    // Same model as the defaults of SystemVersion, but 4.2 build 3300 against 4.1 build 3202.
    return {{"unique", "KS-412"},          {"majorversion", "4"},       {"minorversion", "2"},
            {"buildphase", "0"},           {"buildnumber", "3300"},     {"extractsize", "1000"},
            {"packageextractsize", "100"}, {"indexdbextractsize", "10"}};
}

void WritePackage(const std::string &dir, const PackageKeys &keys)
{
    WriteFile(dir + "/VERSION", KeyLines({keys.begin(), keys.end()}));
}

void SetUpAppliance(const SystemVersion &version, bool installed)
{
    WriteSystem("/", version);
    if (installed) {
        WriteFile("/initrd", "");
    }
    InstallGetKeyValueStandIn();
    // A 4 GB system partition without RAID, large enough for any package.
    InstallSfdiskStandIn({{"hda", {{1, 2048, 8388608, 0x83}, {3, 9000000, 1000000, 0x83}}}});
}

std::unique_ptr<sandbox::LoopDevice> MakeDisk(const std::string &node, uint64_t bytes,
                                              const std::map<std::string, std::string> &files)
{
    // Gives each disk an image of its own (disk0.img, disk1.img), so several can exist at once.
    static int disks = 0;
    std::string image = "/.sandbox/disk" + std::to_string(disks++) + ".img";
    sandbox::MakeFilesystemImage(image, bytes, "ext4");
    auto disk = std::make_unique<sandbox::LoopDevice>(image, node);
    const std::string scratch = "/.sandbox/disk-fill";
    sandbox::MakeDirs(scratch);
    if (mount(node.c_str(), scratch.c_str(), "ext4", 0, nullptr) != 0) {
        throw std::runtime_error("mount " + node + ": " + strerror(errno));
    }
    for (const auto &[path, content] : files) {
        WriteFile(scratch + "/" + path, content);
    }
    // The scratch folder serves every call, so it must be free again before the next disk is
    // filled.
    if (umount(scratch.c_str()) != 0) {
        throw std::runtime_error("umount " + scratch + ": " + strerror(errno));
    }
    return disk;
}

void InstallUpdater(const std::string &path, const std::string &built)
{
    WriteFile(path, ReadFile(built), 0755);
}

// The child reports trouble only through its status: 126 when output, directory or rights could
// not be set up, 127 when execv failed. The same numbers from the program itself look alike.
// Standard error is not captured.
ProgramRun LaunchAs(const std::string &path, const std::string &name,
                    const std::vector<std::string> &args, const std::string &cwd, Rights rights)
{
    const std::string out = "/.sandbox/program.out";
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(name.c_str()));
        for (const std::string &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(cwd.c_str()) != 0) {
            // _exit keeps the forked copy of the test from running exit handlers or flushing
            // inherited buffers a second time.
            _exit(126);
        }
        // Rights are dropped last, once the output is open and the directory entered; from here
        // they bind execv and the program.
        if (rights == Rights::OwnerOnly && !DropFileAccessOverrideForPrograms()) {
            _exit(126);
        }
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        throw std::runtime_error("waitpid failed");
    }
    ProgramRun run;
    // A program killed by signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(out);
    return run;
}

std::string Progress()
{
    return ReadFile("/tmp/update.progress");
}

int StatusAfterAnalysis(int result)
{
    return result ? result : UPDT_ERR_READ_FLASH_DIR;
}

std::string ProgressAfterAnalysis(int result)
{
    // For 7 this is A:-7: and for 0 the P line; the trailing blanks belong to the file's content.
    return result ? "A:-" + std::to_string(result) + ":      " : "P:-18:      ";
}

std::string Message()
{
    return Exists("/tmp/update.message") ? ReadFile("/tmp/update.message") : "";
}

bool IsMounted(const std::string &path)
{
    std::ifstream mounts("/proc/mounts");
    // getline swallows the rest of the line, so the next device is read from a new one.
    for (std::string device, point, rest;
         mounts >> device >> point && std::getline(mounts, rest);) {
        if (point == path) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line, while blank lines in between are kept.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace kest::test
