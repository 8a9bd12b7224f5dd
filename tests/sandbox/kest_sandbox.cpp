// kest-sandbox: runs a command inside a throw-away appliance root
// (sandbox_root.h says what it holds). Nothing the command does reaches the
// machine's files except what --out copies out.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sandbox_root.h"

namespace {

using kest::sandbox::kSetupFailed;
using kest::sandbox::SandboxLayout;

// The command line falls in two: the sandbox part is what RunInit builds the root from, the
// command is what Exec runs once that root stands.
struct ToolOptions {
    SandboxLayout sandbox;
    std::vector<std::string> command;
};

void Usage()
{
    fprintf(
        stderr,
        "usage: kest-sandbox [options] [--] command [args...]\n"
        "  --fixture DIR              copy DIR's tree into the root (repeatable, in order)\n"
        "  --volume PATH=SIZE[,fs=T][,dev=D]\n"
        "                             a volume of SIZE (64M, 1G) at PATH; T is tmpfs\n"
        "                             (default), ext2, ext3 or ext4; D the device name shown\n"
        "  --blockdev NODE=IMAGE      the host image IMAGE as block device NODE (/dev/kestboot2)\n"
        "  --bind HOST[=INSIDE]       the host path HOST read-only at INSIDE (default: HOST)\n"
        "  --out INSIDE=HOST          after the command, copy INSIDE out to HOST\n"
        "  --env NAME=VALUE           add to the command's environment\n"
        "  --workdir DIR              the command's working directory (default: the current\n"
        "                             directory when a --bind makes it visible, else /)\n");
}

// Splits at the first separator, so later ones stay in the second part: "A=b=c" gives "A" and
// "b=c". Text without a separator comes back whole with an empty second part, which callers read
// as "no value given".
std::pair<std::string, std::string> SplitAt(const std::string &text, char sep)
{
    size_t pos = text.find(sep);
    if (pos == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, pos), text.substr(pos + 1)};
}

// Options end at "--" or at the first argument that does not start with "--"; what follows is the
// command, taken over untouched. With "--env A=1 ls -l", value() moves i from 1 to 2, the loop
// moves it to 3 and "ls" stops it, so the command is {"ls", "-l"}. Bad input throws, which main
// turns into exit status 2.
ToolOptions ParseOptions(int argc, char **argv)
{
    ToolOptions tool;
    SandboxLayout &options = tool.sandbox;
    int i = 1;
    // Moves the shared index i on to the argument it returns, so it must be called just once per
    // option.
    auto value = [&](const char *name) -> std::string {
        if (i + 1 >= argc) {
            throw std::runtime_error(std::string(name) + " needs a value");
        }
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.rfind("--", 0) != 0) {
            break;
        }
        if (arg == "--fixture") {
            options.fixtures.push_back(value("--fixture"));
        } else if (arg == "--volume") {
            options.volumes.push_back(kest::sandbox::ParseVolume(value("--volume")));
        } else if (arg == "--blockdev") {
            auto [node, image] = SplitAt(value("--blockdev"), '=');
            if (node.rfind("/dev/", 0) != 0 || image.empty()) {
                throw std::runtime_error("bad --blockdev " + node);
            }
            // The descriptor stays -1 until BuildRoot opens the image, while the machine's tree
            // can still be reached.
            options.blockDevices.push_back(kest::sandbox::BlockDevice{node, image, -1});
        } else if (arg == "--bind") {
            auto [host, inside] = SplitAt(value("--bind"), '=');
            options.binds.push_back({host, inside.empty() ? host : inside});
        } else if (arg == "--out") {
            auto [inside, host] = SplitAt(value("--out"), '=');
            // The inside path must be absolute because CopyOutputs drops its first character to
            // make it relative to the root.
            if (inside.empty() || inside[0] != '/' || host.empty()) {
                throw std::runtime_error("bad --out " + inside);
            }
            options.outputs.push_back(kest::sandbox::Output{inside, host, -1, ""});
        } else if (arg == "--env") {
            std::string entry = value("--env");
            // StartCommand cuts the entry at its first '=', so one without it could not be set.
            if (entry.find('=') == std::string::npos) {
                throw std::runtime_error("bad --env " + entry);
            }
            options.env.push_back(entry);
        } else if (arg == "--workdir") {
            options.workdir = value("--workdir");
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            exit(0);
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }
    for (; i < argc; ++i) {
        tool.command.push_back(argv[i]);
    }
    if (tool.command.empty()) {
        throw std::runtime_error("no command given");
    }
    return tool;
}

// Runs in the command's own process after StartCommand has set the environment, so execvp searches
// the sandbox's PATH and not the caller's.
[[noreturn]] void Exec(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &arg : command) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    fprintf(stderr, "kest-sandbox: exec %s: %s\n", argv[0], strerror(errno));
    // Reached only when execvp failed; 127 is what a shell reports for a command it cannot find.
    _exit(127);
}

}  // namespace

int main(int argc, char **argv)
{
    ToolOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception &error) {
        fprintf(stderr, "kest-sandbox: %s\n", error.what());
        Usage();
        return 2;
    }
    // RunInit tries this folder inside the new root when no --workdir was given; if getcwd fails
    // it stays empty and "/" is used.
    if (char *cwd = getcwd(nullptr, 0)) {
        options.sandbox.callerDir = cwd;
        free(cwd);
    }
    if (geteuid() != 0) {
        fprintf(stderr, "kest-sandbox: must run as root to build the appliance root\n");
        return kSetupFailed;
    }
    // mkdtemp writes the chosen name into this array and stage points into it, so the array must
    // outlive the last rmdir.
    char stageTemplate[] = "/tmp/kest-sandbox.XXXXXX";
    char *stage = mkdtemp(stageTemplate);
    if (stage == nullptr) {
        perror("kest-sandbox: mkdtemp");
        return kSetupFailed;
    }
    // The first process of a new PID namespace is its init; this process stays
    // outside to clean the stage up (a raw clone: fork with a namespace flag).
    fflush(nullptr);
    // With a null stack the child goes on with a copy of this one, as after fork, and sees itself
    // as process 1.
    pid_t init = static_cast<pid_t>(
        syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    if (init < 0) {
        fprintf(stderr, "kest-sandbox: cannot create a PID namespace: %s\n", strerror(errno));
        rmdir(stage);
        return kSetupFailed;
    }
    if (init == 0) {
        try {
            int command = kest::sandbox::RunInit(stage, options.sandbox,
                                                 [&options] { Exec(options.command); });
            // A killed command is reported as a shell does it: signal 9 becomes 137. _exit keeps
            // the child from running the exit handlers it shares with the parent.
            _exit(WIFSIGNALED(command) ? 128 + WTERMSIG(command) : WEXITSTATUS(command));
        } catch (const std::exception &error) {
            fprintf(stderr, "kest-sandbox: %s\n", error.what());
            _exit(kSetupFailed);
        }
    }
    // Set after the clone, so the init does not inherit it. This process must outlive a Ctrl-C to
    // remove the stage; the init gets the same signal from the terminal and passes it on to the
    // command.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        signal(sig, SIG_IGN);
    }
    int status = 0;
    while (waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    // RunInit mounts its tmpfs over the stage in a mount namespace of its own, so out here the
    // folder has stayed empty and rmdir is enough.
    rmdir(stage);
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
