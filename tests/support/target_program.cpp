/*
 * Quotes text for a shell line and, where an emulator is configured, puts its command before the
 * program.
 */
#include "target_program.h"

namespace kest::test {

std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        // The word is closed, given an escaped quote and reopened: a'b becomes 'a'\''b'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ShellProgram(const std::string &path)
{
    const std::string emulator = KEST_TARGET_EMULATOR;
    if (emulator.empty()) {
        return ShellQuote(path);
    }
    return ShellQuote(emulator) + " -0 " + ShellQuote(path) + " " + ShellQuote(path);
}

}  // namespace kest::test
