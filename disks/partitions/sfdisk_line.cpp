/*
 * Accepts sfdisk commands written as one shell-like line and turns them into the list form before
 * running them. The line is split at blanks, so quotes do not hold words together, and it must
 * contain a redirection.
 */
#include "sfdisk_line.h"

#include <cstdarg>
#include <sstream>
#include <vector>

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::disks {

namespace {

// The command a line stands for; false when it has no words or no redirection.
bool CommandOf(const std::string &line, SfdiskCommand *command)
{
    // The first ">" ends the arguments, so none of them may contain that character.
    const size_t redirect = line.find('>');
    std::istringstream words(line.substr(0, redirect));
    command->argv.clear();
    for (std::string word; words >> word;) {
        command->argv.push_back(word);
    }
    if (command->argv.empty() || redirect == std::string::npos) {
        return false;
    }
    command->append = line.compare(redirect, 2, ">>") == 0;
    std::istringstream target(line.substr(redirect + (command->append ? 2 : 1)));
    // Only the first word is taken: ">/dev/null 2>&1" gives "/dev/null", and the rest is dropped.
    target >> command->output;
    return true;
}

}  // namespace

std::string SfdiskLine(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = SfdiskWordV(format, args);
    va_end(args);
    return line;
}

int SfdiskRun(const std::string &line)
{
    SfdiskCommand command;
    return CommandOf(line, &command) ? SfdiskRun(command) : -1;
}

// Logs the line as the caller wrote it, not a text put together again from its parts.
bool SfdiskRunLogged(const std::string &line, const char *file, int lineNo)
{
    int status = SfdiskRun(line);
    if (status != 0) {
        QLIBCLog(LOG_ERR, "%s:%d Failed to [%s], err=%d", file, lineNo, line.c_str(), status);
        QLIBCErrSet(QLIB_ERR_OPERATION_FAILED, file, lineNo);
    }
    return status == 0;
}

}  // namespace kest::disks
