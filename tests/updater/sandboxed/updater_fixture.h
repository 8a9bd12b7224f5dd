#ifndef KEST_TESTS_UPDATER_FIXTURE_H
#define KEST_TESTS_UPDATER_FIXTURE_H

// Appliances, packages and runs of the updater program for the tests that
// run it whole.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/mounts.h"

namespace kest::test {

// A key's value that leaves the key out of its file.
extern const char kAbsent[];

// The version files of a system under `root` ("/" or a mounted disk).
struct SystemVersion {
    std::string unique = "KS-412";
    std::string major = "4";
    std::string minor = "1";
    std::string buildPhase = "0";
    std::string build = "3202";
    bool raid = false;  // the model's defaults say it supports RAID
};
void WriteSystem(const std::string &root, const SystemVersion &version);

using PackageKeys = std::map<std::string, std::string>;
PackageKeys NewerPackage();  // a complete VERSION for KS-412, build 3300
void WritePackage(const std::string &dir, const PackageKeys &keys);

// The running appliance: the system of `version` at "/", and /initrd unless
// it runs the network installer. Without RAID its system partition is
// /dev/hda1 of 4 GB.
void SetUpAppliance(const SystemVersion &version, bool installed);

// An ext4 image holding `files` (paths relative to its root), reachable as
// the block device `node` for as long as the result lives.
std::unique_ptr<sandbox::LoopDevice> MakeDisk(const std::string &node, uint64_t bytes,
                                              const std::map<std::string, std::string> &files);
// The files of a system's /etc.defaults, as a disk holds them.
std::map<std::string, std::string> SystemFiles(const SystemVersion &version);

// The updater copied to `path`, as a package directory holds it.
void InstallUpdater(const std::string &path, const std::string &built = UPDATER_PROGRAM);

struct ProgramRun {
    int status = -1;  // exit status, 128 + signal when killed
    std::string out;  // standard output
};
// What the program may do: all root may, or only what a file's permission
// bits grant its owner (root without the rights to pass over them), so that
// a directory the run may not read or enter stops it.
enum class Rights { Root, OwnerOnly };

// Runs `path` with argv[0] = `name` from the directory `cwd`.
ProgramRun LaunchAs(const std::string &path, const std::string &name,
                    const std::vector<std::string> &args, const std::string &cwd = "/",
                    Rights rights = Rights::Root);
inline ProgramRun Launch(const std::string &path, const std::vector<std::string> &args)
{
    return LaunchAs(path, path, args);
}

// The progress line, the message file and the mount table as they are now.
std::string Progress();
// How an upgrade on these appliances ends after its analysis: with the
// analysis' failure, or, once it passed, at the boot images, which these
// appliances have none of (the flash-image directory is not read: 18). The
// exit status, and what a fresh progress file holds then.
int StatusAfterAnalysis(int result);
std::string ProgressAfterAnalysis(int result);
std::string Message();
bool IsMounted(const std::string &path);
// The lines of a text, without their newlines.
std::vector<std::string> Lines(const std::string &text);

}  // namespace kest::test

#endif
