#ifndef KEST_STORAGE_STORAGE_COMMAND_H
#define KEST_STORAGE_STORAGE_COMMAND_H

// The storage code runs the md and LVM tools from argument vectors, never
// through a shell: a device path is one argument whatever it holds.

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::storage {

// A program (found on PATH when its name holds no "/") with standard output
// on a pipe, standard input and error on /dev/null, the caller's environment.
// A program that cannot be started prints nothing.
class CommandOutput {
public:
    explicit CommandOutput(const std::vector<std::string> &argv);
    ~CommandOutput();
    CommandOutput(const CommandOutput &) = delete;
    CommandOutput &operator=(const CommandOutput &) = delete;

    // False (with errno) when the pipe or the child could not be made.
    bool Started() const { return stream_ != nullptr; }
    // The read end of the pipe, for fgets.
    FILE *Stream() { return stream_; }
    // The next line of any length without its line end: true, or false at
    // the end.
    bool NextLine(std::string &line);
    // Closes the pipe and waits: the wait status, or -1.
    int Close();

private:
    FILE *stream_ = nullptr;
    pid_t pid_ = -1;
};

// Runs the program (an absolute path) and waits, its standard input on
// /dev/null, its output and errors on /dev/null or in the file `output`
// (created or emptied; never written through a link). The exit status, or -1
// when it was killed by a signal or could not be run: a command succeeds only
// with 0.
int RunCommand(const std::vector<std::string> &argv, const char *output = nullptr);

// The redirection most command lines of old carried, for their log lines.
constexpr const char *kToDevNull = " > /dev/null 2>&1";

// The command as a log line shows it: its words joined by blanks, then
// `redirection` (" > /dev/null 2>&1") as the shell line of old read.
std::string CommandText(const std::vector<std::string> &argv, const char *redirection = "");

// Runs the command (RunCommand): true when it succeeded; else logs the
// failure in the caller's name (`format` takes its file, its line and the
// command line, as "%s:%d Failed to do '%s'") and sets 0x8100.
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
