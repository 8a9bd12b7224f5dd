#ifndef KEST_DISKS_SFDISK_COMMAND_H
#define KEST_DISKS_SFDISK_COMMAND_H

// The partitioning tool's runs: an argument vector and the file its output
// and errors go to, logged as the shell line they stand for
// ("/sbin/sfdisk -M1 /dev/sdb > /dev/null 2>&1") but run without a shell.

#include <cstdarg>
#include <string>
#include <vector>

#include "qlib_defs.h"

namespace kest::disks {

struct SfdiskCommand {
    std::vector<std::string> argv;
    // "/dev/null", or a file made afresh (whatever stands there, a link
    // included, is replaced) or appended to (never through a link).
    std::string output = "/dev/null";
    bool append = false;
    // How the log line writes the redirection: "> " or ">" (">>" appends).
    const char *redirect = "> ";

    // The shell line it stands for.
    std::string Text() const;
};

// "/sbin/sfdisk" and the words.
SfdiskCommand Sfdisk(std::vector<std::string> words, const char *redirect = "> ",
                     std::string output = "/dev/null");

// A printf format's text (a word of a command).
std::string SfdiskWord(const char *format, ...) QLIB_PRINTF(1, 2);
std::string SfdiskWordV(const char *format, va_list args);

// The exit status (0-255; 255 when the tool could not be run), or -1 when
// it was not started (QLIB_ERR_OPEN_FAILED when the output could not be opened) or did
// not exit.
int SfdiskRun(const SfdiskCommand &command);

// Runs it; when it fails, logs "%s:%d Failed to [%s], err=%d" and sets
// QLIB_ERR_OPERATION_FAILED at the caller's file and line. True when it succeeded.
bool SfdiskRunLogged(const SfdiskCommand &command, const char *file, int lineNo);

// True for a disk the commands may name: "/dev/" and letters. Otherwise logs
// "%s:%d Bad parameters" at the caller's file and line, sets QLIB_ERR_BAD_PARAMETER there
// and is false.
bool SfdiskDiskCheck(const char *disk, const char *file, int line);

}  // namespace kest::disks

#endif
