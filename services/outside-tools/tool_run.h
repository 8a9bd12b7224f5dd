#ifndef KEST_SERVICES_TOOL_RUN_H
#define KEST_SERVICES_TOOL_RUN_H

// Running an outside tool (the Samba and Kerberos tools, the appliance's
// domain tools) from an argument vector, never through a shell: what it
// reads on standard input, where its output goes, and its exit status.
// Secrets travel only as the standard-input payload, so no argument list,
// command line or log line ever holds them.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::services {

struct ToolIo {
    // Standard output: discarded, into `file` (truncated or appended), or
    // read back into the caller's text.
    enum class Out { kDiscard, kFile, kAppend, kCapture };
    // Standard error: discarded, where standard output goes, or read back
    // (then standard output may not be read back too).
    enum class Err { kDiscard, kWithOutput, kCapture };

    Out out = Out::kDiscard;
    Err err = Err::kDiscard;
    std::string file;
    mode_t fileMode = 0644;  // a file made for the output (an existing one gets it too)
    // Written to standard input, which is then closed; at most kMaxInput
    // bytes. Empty: /dev/null.
    std::string input;
};

constexpr size_t kMaxToolInput = 4096;

// Runs argv[0] with argv in the caller's environment and waits for it. The
// exit status (0-255), or -1 when it could not be run (not started, output
// file not opened, input too long) or was killed by a signal. The text read
// back goes to *captured when one is given.
int ToolRun(const std::vector<std::string> &argv, const ToolIo &io, std::string *captured = nullptr);

// The words of a command line as a log shows it.
std::string ToolCommandLine(const std::vector<std::string> &argv);

}  // namespace kest::services

#endif
