/*
 * Starts programs from a short argument list or a ready vector, and escapes text into a caller's
 * buffer. QLIBCProcExec gathers its arguments into a null-ended vector and waits through
 * ExecAndWait, while QLIBCProcExecv may leave the program running. QLIBCProcArgEscape runs
 * nothing.
 */
#include "qlib_proc.h"

#include <cstring>
#include <string>
#include <vector>

#include "proc_child.h"
#include "program_run.h"

int QLIBCProcExec(const char *szProg, const char *szArg1, const char *szArg2, const char *szArg3,
                  const char *szArg4)
{
    std::vector<char *> argv = {const_cast<char *>(szProg)};
    for (const char *arg : {szArg1, szArg2, szArg3, szArg4}) {
        if (arg == nullptr) {
            break;
        }
        argv.push_back(const_cast<char *>(arg));
    }
    argv.push_back(nullptr);
    return kest::core::ExecAndWait(szProg, argv.data(), -1);
}

int QLIBCProcExecv(const char *szProg, char *const argv[], int wait)
{
    kest::core::RunOptions options;
    options.program = szProg != nullptr ? szProg : "";
    kest::core::Program program;
    bool started = program.Start(kest::core::ArgvOf(argv), options);
    if (!wait) {
        program.Release();
        // Without waiting, a program that could not be executed still gives 0; other start
        // failures give -1.
        return started || program.Wait().execFailed ? 0 : -1;
    }
    kest::core::RunEnding ending = program.Wait();
    return ending.Result();
}

int QLIBCProcArgEscape(const char *szText, char *szOut, int cbOut)
{
    if (szText == nullptr || szOut == nullptr || cbOut < 1) {
        return -1;
    }
    int used = 0;
    for (const char *c = szText; *c != '\0'; ++c) {
        std::string piece = kest::core::ShellEscapeChar(*c);
        // Pieces go in whole, with room kept for the terminator: "a b" becomes 6 bytes and needs a
        // cbOut of 7; with 6 the text stops after 4 bytes and -1 is returned.
        if (used + static_cast<int>(piece.size()) + 1 > cbOut) {
            szOut[used] = '\0';
            return -1;
        }
        memcpy(szOut + used, piece.data(), piece.size());
        used += static_cast<int>(piece.size());
    }
    szOut[used] = '\0';
    return 0;
}
