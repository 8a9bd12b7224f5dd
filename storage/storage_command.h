#ifndef KEST_STORAGE_STORAGE_COMMAND_H
#define KEST_STORAGE_STORAGE_COMMAND_H

// The storage queries read the output of LVM and md tools. They run them from
// argument vectors, never through a shell: a device path is one argument
// whatever it holds.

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

}  // namespace kest::storage

#endif
