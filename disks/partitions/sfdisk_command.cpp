/*
 * Keeps sfdisk commands as lists of arguments, runs them and reports their failures. Sfdisk
 * gathers the words and the output target, SfdiskRun opens the target and starts the program, and
 * SfdiskRunLogged adds the log entry and error state. The builders do not look at disk names, so
 * callers have to pass those through SfdiskDiskCheck first.
 */
#include "sfdisk_command.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "file_io.h"
#include "file_trust.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace kest::disks {

namespace {

constexpr const char *kNull = "/dev/null";

// The file the output goes to, opened for it: a fixed name, often under
// /tmp, so only our own file is written. -1 with the error state set.
int OpenOutput(const std::string &path, bool append)
{
    int fd =
        kest::core::OpenOwnedOrNew(path.c_str(), O_WRONLY | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%m", path.c_str());
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
    return fd;
}

}  // namespace

// For messages only: SfdiskRun works from the separate fields and does not read this text.
std::string SfdiskCommand::Text() const
{
    return kest::core::CommandText(argv, (std::string(" ") + redirect + output + " 2>&1").c_str());
}

// Each word becomes one argument and is not split at blanks. The redirect must not be null, as it
// goes to strcmp.
SfdiskCommand Sfdisk(std::vector<std::string> words, const char *redirect, std::string output)
{
    SfdiskCommand command;
    command.argv.reserve(words.size() + 1);
    command.argv.emplace_back("/sbin/sfdisk");
    for (std::string &word : words) {
        command.argv.push_back(std::move(word));
    }
    command.redirect = redirect;
    command.append = strcmp(redirect, ">>") == 0;
    command.output = std::move(output);
    return command;
}

// The first vsnprintf only measures, and since it uses up its va_list, the second pass needs the
// copy. "-N%d" with 5 measures 3 characters.
std::string SfdiskWordV(const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    std::string word(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        vsnprintf(&word[0], word.size() + 1, format, again);
    }
    va_end(again);
    return word;
}

std::string SfdiskWord(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string word = SfdiskWordV(format, args);
    va_end(args);
    return word;
}

// An output file that cannot be opened gives -1 without starting the tool. For /dev/null no file
// is opened and the default run options stay; otherwise error messages join the output in the
// file.
int SfdiskRun(const SfdiskCommand &command)
{
    kest::core::RunOptions options;
    kest::base::UniqueFd out;
    if (command.output != kNull) {
        out.Reset(OpenOutput(command.output, command.append));
        if (!out.Valid()) {
            return -1;
        }
        options.out = kest::core::RunOptions::Out::kFd;
        options.outFd = out.Get();
        options.err = kest::core::RunOptions::Err::kWithOutput;
    }
    return kest::core::Run(command.argv, options).Result();
}

// Takes the caller's file and line so that the log points at the place that asked for the command.
bool SfdiskRunLogged(const SfdiskCommand &command, const char *file, int lineNo)
{
    int status = SfdiskRun(command);
    if (status != 0) {
        QLIBCLog(LOG_ERR, "%s:%d Failed to [%s], err=%d", file, lineNo, command.Text().c_str(),
                 status);
        QLIBCErrSet(QLIB_ERR_OPERATION_FAILED, file, lineNo);
    }
    return status == 0;
}

// Only letters may follow "/dev/": "/dev/sda" passes, while "/dev/sda1" and "/dev/md0" are
// refused.
bool SfdiskDiskCheck(const char *disk, const char *file, int line)
{
    bool plain = disk != nullptr && strncmp(disk, "/dev/", 5) == 0 && disk[5] != '\0';
    // A name that has already failed is replaced by an empty one, so a null pointer is not read.
    for (const char *p = plain ? disk + 5 : ""; *p != '\0'; ++p) {
        plain = plain && isalpha(static_cast<unsigned char>(*p));
    }
    if (!plain) {
        QLIBCLog(LOG_ERR, "%s:%d Bad parameters", file, line);
        QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, file, line);
    }
    return plain;
}

}  // namespace kest::disks
