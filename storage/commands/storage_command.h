#ifndef KEST_STORAGE_STORAGE_COMMAND_H
#define KEST_STORAGE_STORAGE_COMMAND_H

// The storage code runs the md and LVM tools through core's runner, from
// argument vectors: a device path is one argument whatever it holds. What is
// left here is the storage commands' own way of telling how a tool ended.

#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"

namespace kest::storage {

// A program (found on PATH when its name holds no "/") with standard output
// on a pipe, standard input and error on /dev/null, the caller's environment.
class CommandOutput {
public:
    explicit CommandOutput(const std::vector<std::string> &argv);

    // False (with errno) when it could not be started.
    bool Started() const { return started_; }
    // The read end of the pipe, for fgets.
    FILE *Stream() { return program_.OutputStream(); }
    // The next line of any length without its line end: true, or false at
    // the end.
    bool NextLine(std::string &line);

private:
    kest::core::Program program_;
    bool started_ = false;
};

// Runs the program (an absolute path) and waits, its standard input on
// /dev/null, its output and errors on /dev/null or in the file `output`
// (created or emptied; never written through a link). The exit status, 255
// when the program could not be run, or -1 when it was killed by a signal or
// not started: a command succeeds only with 0.
int RunCommand(const std::vector<std::string> &argv, const char *output = nullptr);

// What a log line shows after most commands: where RunCommand sends their
// output, in shell words, so that the logged line runs in a shell as it ran
// here.
constexpr const char *kToDevNull = " > /dev/null 2>&1";

// Runs the command (RunCommand): true when it succeeded; else logs the
// failure in the caller's name (`format` takes its file, its line and the
// command line, as "%s:%d Failed to do '%s'") and sets QLIB_ERR_OPERATION.
bool RunOrLog(const std::vector<std::string> &argv, const char *format, const char *file, int line,
              const char *output = nullptr, const char *redirection = kToDevNull);

// A RunCommand status as the shell's wait status shows it (the exit byte
// above the signal byte), for the log lines that print both; -1 stays -1.
inline int WaitStatusOf(int status)
{
    return status < 0 ? -1 : status << 8;
}

}  // namespace kest::storage

#endif
