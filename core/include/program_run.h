#ifndef KEST_CORE_PROGRAM_RUN_H
#define KEST_CORE_PROGRAM_RUN_H

// The one way the system runs another program: from an argument vector,
// never through a shell, so that no word can change what runs or where its
// output goes. Every child starts with its standard descriptors on /dev/null
// (then those the options give) and no other descriptor of the caller's, with
// close-on-exec or without (so none of its lock-table locks), but those the
// options hand on.

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::core {

// The most bytes a program is handed on standard input: they go into the
// pipe before it starts, so a program that never reads them cannot make the
// caller wait.
constexpr size_t kMaxRunInput = 4096;

struct RunOptions {
    // The file to run, when it is not argv[0].
    std::string program;

    // Standard input: /dev/null, the caller's descriptor `inputFd`, or the
    // bytes of `input` (secrets travel so, never on a command line).
    int inputFd = -1;
    std::string input;

    // Standard output: /dev/null, a file (emptied or appended to when it is
    // our own, else made anew: OpenOwnedOrNew; given `outFileMode`), the
    // caller's descriptor,
    // read back (Run's `captured`), or a pipe the caller reads (Program).
    enum class Out { kNull, kFile, kAppend, kFd, kCapture, kPipe };
    Out out = Out::kNull;
    std::string outFile;
    mode_t outFileMode = 0644;
    int outFd = -1;

    // Standard error: /dev/null, where standard output goes, the caller's
    // descriptor, or read back (then standard output may not be).
    enum class Err { kNull, kWithOutput, kFd, kCapture };
    Err err = Err::kNull;
    int errFd = -1;

    // Descriptors of the caller's that the program gets at their own
    // numbers, such as a secret's pipe that its command line names. Each is
    // open and above 2 (EBADF, EINVAL otherwise).
    std::vector<int> handOn;

    // The program's whole environment, "NAME=value" each, instead of the
    // caller's; empty: the caller's (or PATH alone, kPathOnlyEnvironment,
    // which cannot be given with it: EINVAL).
    std::vector<std::string> environment;

    // How the child is set apart from the caller, as RunOptions::Flag bits.
    // Combinations that cannot mean anything are refused (EINVAL) before
    // anything runs: a detached program with a read back or a time limit
    // (nobody is left to read or stop it) or with a process group of its own
    // (it has a whole session), and a group of its own with a new session
    // (a group leader can start no session).
    enum Flag : unsigned {
        // Standard input, output and error left as the caller's, apart from
        // those the options set: for programs whose messages belong in the
        // caller's own log.
        kKeepCallerStandard = 1u << 0,
        // The program found on PATH when its name holds no "/".
        kSearchPath = 1u << 1,
        // Only PATH in its environment.
        kPathOnlyEnvironment = 1u << 2,
        // In a session of its own, in "/".
        kNewSession = 1u << 3,
        // In a process group of its own, which the time limit stops whole, so
        // that nothing it started lives on.
        kOwnProcessGroup = 1u << 4,
        // Started as an orphan in a session of its own that nobody waits for
        // (no zombie is left): Start tells whether it could be run, Wait at
        // once that it was.
        kDetach = 1u << 5,
    };
    unsigned flags = 0;

    // The time from its start after which it is stopped (SIGTERM, then
    // SIGKILL): seconds and milliseconds added; 0 and 0: none.
    unsigned long timeoutSeconds = 0;
    unsigned long timeoutMillis = 0;

    bool Has(Flag flag) const { return (flags & flag) != 0; }
};

// How a program ended.
struct RunEnding {
    bool started = false;     // it ran: forked and exec'd
    bool execFailed = false;  // forked, but the program could not be run
    int error = 0;            // errno of what failed when not started
    int status = 0;           // the wait status, when started
    bool timedOut = false;    // stopped at its time limit

    bool Exited() const;
    // The exit status (0-255), or -1 when it did not exit.
    int ExitCode() const;
    // Exited with 0.
    bool Succeeded() const;
    // What the system's exec calls return for it: the exit status,
    // kExecFailedResult when the program could not be run, or -1 when it
    // did not exit (killed, or never started).
    int Result() const;
};

// Result() of a program that could not be run: the value the system's exec
// calls (qlib_proc.h) promise their callers for it.
constexpr int kExecFailedResult = 255;

// A program started and not yet waited for. Destroying it waits.
class Program {
public:
    Program();
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // False (the ending says why) when it could not be started.
    bool Start(const std::vector<std::string> &argv, const RunOptions &options);
    // What the program writes with Out::kPipe, to be read before Wait;
    // null otherwise. The program owns it.
    FILE *OutputStream();
    pid_t Pid() const;
    // Reads what was to be read back into *captured (when given), waits for
    // the end (within the time limit) and tells it.
    RunEnding Wait(std::string *captured = nullptr);
    // Without waiting: false while it runs; true once it has ended, with how
    // (not started, with the error, when another waiter took its status).
    // For a program whose output is not read back.
    bool Ended(RunEnding *ending);
    // The child goes on alone; nobody waits for it.
    void Release();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Starts the program and waits for it.
RunEnding Run(const std::vector<std::string> &argv, const RunOptions &options = {},
              std::string *captured = nullptr);

// "/bin/sh -c line", for the system's own fixed command lines only (a
// pipeline, a task's command as its owner wrote it): any outside word in
// one is quoted by its maker.
RunEnding RunShellLine(const std::string &line, const RunOptions &options = {},
                       std::string *captured = nullptr);

// The argument vector of a null-ended C vector.
std::vector<std::string> ArgvOf(const char *const argv[]);

// The command as a log line shows it, a shell line that runs it as it ran
// here: its words joined by blanks, each quoted as a shell needs it (a word
// of plain characters as it is), then `suffix` (such as " > /dev/null 2>&1").
std::string CommandText(const std::vector<std::string> &argv, const char *suffix = "");

}  // namespace kest::core

#endif
