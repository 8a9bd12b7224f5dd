/*
 * Feeds a buffer to a program's standard input and captures what it prints into the caller's
 * buffer. Input and output pass through two strings, which are wiped before they are released;
 * ProcResult then turns the ending into the return value.
 */
#include <cstring>
#include <string>

#include "proc_child.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_proc.h"

int QLIBIProcExecvPiped(const char *szProg, char *const argv[], const char *pInput, int cbInput,
                        char *szOut, int cbOut)
{
    if (szProg == nullptr || argv == nullptr || cbInput < 0 ||
        cbInput > static_cast<int>(kest::core::kMaxRunInput) ||
        (cbInput > 0 && pInput == nullptr) || (cbOut > 0 && szOut == nullptr) || cbOut < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (cbOut > 0) {
        szOut[0] = '\0';
    }
    kest::core::RunOptions options;
    options.program = szProg;
    // The length is given, so the input may hold null bytes; a null pInput gets here only with
    // cbInput 0.
    options.input.assign(pInput != nullptr ? pInput : "", static_cast<size_t>(cbInput));
    options.out = kest::core::RunOptions::Out::kCapture;
    options.flags =
        kest::core::RunOptions::kPathOnlyEnvironment | kest::core::RunOptions::kNewSession;
    std::string output;
    kest::core::RunEnding ending = kest::core::Run(kest::core::ArgvOf(argv), options, &output);
    // What passed through may be a secret.
    explicit_bzero(options.input.data(), options.input.size());
    if (cbOut > 0) {
        // Longer output is cut without an error: with cbOut 8, 20 bytes become 7 and a terminator.
        size_t keep = output.size() < static_cast<size_t>(cbOut - 1)
                          ? output.size()
                          : static_cast<size_t>(cbOut - 1);
        memcpy(szOut, output.data(), keep);
        szOut[keep] = '\0';
    }
    explicit_bzero(output.data(), output.size());
    return kest::core::ProcResult(ending);
}
