#ifndef UPDATER_COMMAND_H
#define UPDATER_COMMAND_H

// The programs the updater runs without a shell: the words reach the program
// as they are, so nothing in a path or a name can change what it does.

#include <string>
#include <vector>

namespace kest::updater {

// How a program ended.
struct Ending {
    bool started = false;  // false: no process, the program could not be run, or no wait
    int status = 0;        // as waitpid gives it, when started

    // Exited normally with 0.
    bool Succeeded() const;
    // The exit status, or -1 when it was not started or did not exit.
    int ExitCode() const;
};

// Runs words[0] with the words as its argument vector and waits for it; its
// standard input, output and error on /dev/null, or its output on outFd.
Ending Run(const std::vector<std::string> &words, int outFd = -1);

// The same, judged as a shell line is: 0 when it exited with 0, else -1,
// logged with text (the command line it stands for) and its status.
int Execute(const std::string &text, const std::vector<std::string> &words);

}  // namespace kest::updater

#endif
