#ifndef KEST_UPDATER_COMMAND_H
#define KEST_UPDATER_COMMAND_H

// The programs the updater runs without a shell: the words reach the program
// as they are, so nothing in a path or a name can change what it does.

#include <string>
#include <vector>

#include "program_run.h"

namespace kest::updater {

// Runs words[0] with the words as its argument vector and waits for it; its
// standard input, output and error on /dev/null, or its output on outFd or
// read back into *captured, its input from inFd. A program that cannot be
// run is logged.
kest::core::RunEnding Run(const std::vector<std::string> &words, int outFd = -1,
                          std::string *captured = nullptr, int inFd = -1);

// The same, judged as a shell line is: 0 when it exited with 0, else -1,
// logged with text (the command line it stands for) and its status.
int Execute(const std::string &text, const std::vector<std::string> &words);

}  // namespace kest::updater

#endif
