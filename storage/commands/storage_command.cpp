/*
 * Runs outside programs in two ways. CommandOutput starts one and leaves its output to be read
 * line by line from a pipe, while RunCommand waits for the end and returns a status. RunOrLog
 * builds on RunCommand and turns any status but 0 into a log line and an error code.
 */
#include "storage_command.h"

#include <cerrno>

#include "qlib_err.h"
#include "qlib_log.h"
#include "text_lines.h"

namespace kest::storage {

CommandOutput::CommandOutput(const std::vector<std::string> &argv)
{
    kest::core::RunOptions options;
    options.out = kest::core::RunOptions::Out::kPipe;
    options.flags = kest::core::RunOptions::kSearchPath;
    started_ = program_.Start(argv, options);
    if (!started_) {
        // The runner keeps the start error in its result, so it is copied to errno for the caller.
        errno = program_.Wait().error;
    }
}

bool CommandOutput::NextLine(std::string &line)
{
    FILE *stream = Stream();
    if (stream == nullptr) {
        line.clear();
        return false;
    }
    return kest::core::ReadLine(stream, &line);
}

int RunCommand(const std::vector<std::string> &argv, const char *output)
{
    kest::core::RunOptions options;
    if (output != nullptr) {
        options.out = kest::core::RunOptions::Out::kFile;
        options.outFile = output;
        options.err = kest::core::RunOptions::Err::kWithOutput;
    }
    return kest::core::Run(argv, options).Result();
}

bool RunOrLog(const std::vector<std::string> &argv, const char *format, const char *file, int line,
              const char *output, const char *redirection)
{
    if (RunCommand(argv, output) == 0) {
        return true;
    }
    QLIBCLog(LOG_ERR, format, file, line, kest::core::CommandText(argv, redirection).c_str());
    QLIBCErrSet(QLIB_ERR_OPERATION, file, line);
    return false;
}

}  // namespace kest::storage
