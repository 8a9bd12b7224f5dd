#ifndef KEST_TESTS_APPLIANCE_H
#define KEST_TESTS_APPLIANCE_H

// Builds the appliance a test needs inside the sandbox's fresh root: settings
// and version files, kernel switches, volumes and stand-in programs. Every
// path is an appliance path; the helpers refuse to run outside the sandbox.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sandbox/mounts.h"

namespace kest::test {

// True inside kest-sandbox (it leaves a marker at the root).
bool InSandbox();

// True for a host path bound into the sandbox (the sources, the build) and
// what lies below one: no code under test writes there, so searches of the
// appliance's tree leave them aside wherever the checkout lives.
bool HostBound(const std::string &path);

// Creates the file (and its directories) with exactly this content.
void WriteFile(const std::string &path, const std::string &content, unsigned mode = 0644);
// The whole content; throws when the file cannot be read.
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
// The file's lines without their line ends; none when it cannot be read.
std::vector<std::string> FileLines(const std::string &path);
// A text's lines without their line ends.
std::vector<std::string> TextLines(const std::string &text);

// A settings file of key="value" lines, in the given order.
void WriteSettings(const std::string &path,
                   const std::vector<std::pair<std::string, std::string>> &pairs);

// The value of the key's first line in a settings file (trimmed, one pair of
// enclosing double quotes removed), or "(absent)" when no line has the key.
std::string SettingValue(const std::string &path, const std::string &key);

// /proc/sys/kernel/<name> holding value and a newline.
void SetKernelSwitch(const std::string &name, const std::string &value);

// A tmpfs volume of `bytes` at path (for example "/volume1").
void MountVolume(const std::string &path, uint64_t bytes, const std::string &device = "tmpfs");
// A volume of `bytes` holding a new file system of `fstype` (ext2, ext3, ext4,
// made with the extra mkfs options) on a loop device; /proc/mounts names it
// `device` ("/dev/md2"), or /dev/loop<N> when that is empty. It stays until
// the sandbox ends.
void MountImageVolume(const std::string &path, uint64_t bytes, const std::string &fstype,
                      const std::string &device = "",
                      const std::vector<std::string> &mkfsOptions = {});
// Makes a mounted volume read-only (or read-write again).
void RemountVolume(const std::string &path, bool readOnly);

// A stand-in for an appliance program: a shell script that first records its
// command line (one line: the program path and its arguments) in the call log,
// then runs `body`.
void InstallStandIn(const std::string &path, const std::string &body);
// Records one command line in the call log, as the stand-in scripts do; for
// stand-ins that are programs.
void RecordStandInCall(const std::vector<std::string> &argv);
// A stand-in program's start: it ends the program (126) outside a sandbox,
// records the call and returns its command line.
std::vector<std::string> StartStandIn(int argc, char **argv);
// The command lines the stand-ins recorded, oldest first.
std::vector<std::string> StandInCalls();

}  // namespace kest::test

#endif
