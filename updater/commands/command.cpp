/*
 * Turns a word list and descriptor choices into options for the shared runner, logs a program that
 * could not be executed, and lets Execute reduce the ending to 0 or -1.
 */
#include "command.h"

#include <cstring>

#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::updater {

kest::core::RunEnding Run(const std::vector<std::string> &words, int outFd, std::string *captured,
                          int inFd)
{
    kest::core::RunOptions options;
    options.inputFd = inFd;
    // Capture wins when both are given: outFd is then ignored.
    if (captured != nullptr) {
        options.out = kest::core::RunOptions::Out::kCapture;
    } else if (outFd >= 0) {
        options.out = kest::core::RunOptions::Out::kFd;
        options.outFd = outFd;
    }
    kest::core::RunEnding ending = kest::core::Run(words, options, captured);
    if (ending.execFailed) {
        QLIB_LOG(LOG_ERR, "%s:%d cannot run %s: %s", words[0].c_str(), strerror(ending.error));
    }
    return ending;
}

int Execute(const std::string &text, const std::vector<std::string> &words)
{
    kest::core::RunEnding ending = Run(words);
    if (!ending.Succeeded()) {
        // A program that never started has no status to report, so ret is logged as -1 for it.
        QLIBCLog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", QLIB_SOURCE_FILE,
                 __LINE__, "UPDTExecute", __LINE__, text.c_str(),
                 ending.started ? ending.status : -1);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace kest::updater
