/*
 * Runs a program with arguments given one by one, in a new session and under a time limit in
 * seconds.
 */
#include "qlib_proc.h"

#include <cstdarg>
#include <string>
#include <vector>

#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"

namespace {

constexpr int kMaxArgs = 30;

}  // namespace

int QLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    QLIB_ARG_CHECK_TEXT(0 < ulSecTimeout, "0 < ulSecTimeout", ulSecTimeout, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szfProg, "((void *)0) != szfProg", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 != *szfProg, "0 != *szfProg", 0, -1);

    std::vector<std::string> argv = {szfProg};
    va_list args;
    va_start(args, szfProg);
    // The caller ends the list with a null pointer; after 30 arguments reading stops, and the rest
    // are dropped.
    for (int i = 1; i <= kMaxArgs; ++i) {
        const char *arg = va_arg(args, const char *);
        if (arg == nullptr) {
            break;
        }
        argv.emplace_back(arg);
    }
    va_end(args);

    kest::core::RunOptions options;
    options.flags = kest::core::RunOptions::kNewSession;
    options.timeoutSeconds = ulSecTimeout;
    kest::core::RunEnding ending = kest::core::Run(argv, options);
    if (ending.timedOut) {
        QLIB_ERR_SET(QLIB_ERR_TIMEOUT);
        // A timeout returns 0 like a successful exit, so the caller needs the error code to tell
        // them apart.
        return 0;
    }
    return kest::core::ProcResult(ending);
}
