#ifndef KEST_TESTS_SANDBOX_ROOT_H
#define KEST_TESTS_SANDBOX_ROOT_H

// The appliance sandbox itself, built by the sandbox tool (kest_sandbox.cpp)
// around a command and by the test programs around each of their tests
// (support/harness/test_runner.cpp): private mount, IPC, UTS and network
// namespaces inside a PID namespace of its own, and a fresh tmpfs root (the
// machine's /usr as the read-only lower layer of an overlay, bin/sbin/lib
// links into it, a small /dev with its own pseudo-terminals, a real /proc with
// a tmpfs over /proc/sys/kernel for the vendor switches, a plain /sys showing
// the namespace's network devices read-only, /tmp, volumes of chosen sizes,
// block devices backed by images, host folders bound in read-only) and a
// syslog catcher on /dev/log that writes every record to /.sandbox/syslog.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kest::sandbox {

// The exit status of a sandbox that could not be built.
constexpr int kSetupFailed = 125;

struct Volume {
    std::string path;
    uint64_t bytes = 0;
    std::string fstype = "tmpfs";
    std::string device;
};

struct BlockDevice {
    std::string node;
    std::string image;
    int fd = -1;
};

struct Bind {
    std::string host;
    std::string inside;
};

struct Output {
    std::string inside;
    std::string host;
    int hostDirFd = -1;
    std::string hostName;
};

// What a sandbox holds beyond what every sandbox has.
struct SandboxLayout {
    std::vector<std::string> fixtures;  // trees copied into the root, in order
    std::vector<Volume> volumes;
    std::vector<BlockDevice> blockDevices;
    std::vector<Bind> binds;       // host folders shown read-only
    std::vector<Output> outputs;   // copied out once the command has ended
    std::vector<std::string> env;  // NAME=VALUE, added to the command's environment
    std::string workdir;           // empty: callerDir where a bind shows it, else /
    std::string callerDir;
    std::vector<int> fixtureFds;  // the fixtures, opened while the machine's tree is seen
};

// A volume option "PATH=SIZE[,fs=T][,dev=D]"; throws std::runtime_error.
Volume ParseVolume(const std::string &text);

// The command's environment: a fixed PATH, TZ=UTC, HOME=/root, LANG=C, the
// caller's sanitizer, Google Test, KEST_ and TERM variables, then layout.env.
std::vector<std::string> CommandEnvironment(const SandboxLayout &layout);

// Called as the first process of a PID namespace of its own, `stage` an empty
// folder of the machine's: makes the other namespaces and the root inside a
// tmpfs on `stage`, then starts the command in a child, which runs `start`
// with the caller's signal mask, the command's environment, in its working
// directory, holding none of the sandbox's own descriptors; `start` must not
// return. Serves as the namespace's init (reaps every orphan, catches the
// syslog, passes SIGTERM, SIGINT and SIGHUP on to the command) until the
// command ends, copies the outputs out and returns the command's wait status.
// Throws std::runtime_error when the sandbox cannot be built.
int RunInit(const std::string &stage, SandboxLayout &layout, const std::function<void()> &start);

}  // namespace kest::sandbox

#endif
