/*
 * Runs a tool through ToolRun with its output captured and cuts the text into lines, appended to
 * the caller's vector.
 */
#include "program_output.h"

#include <cerrno>

#include "tool_run.h"

namespace kest::services {

bool ProgramOutput(const std::vector<std::string> &argv, std::vector<std::string> *lines, int *status)
{
    ToolIo io;
    io.out = ToolIo::Out::kCapture;
    std::string output;
    int exitStatus = ToolRun(argv, io, &output);
    if (status != nullptr) {
        *status = exitStatus;
    }
    if (exitStatus < 0) {
        // ToolRun's -1 does not tell its causes apart, so errno is set here.
        errno = argv.empty() ? EINVAL : ECHILD;
        return false;
    }
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // "a\nb" gives "a\n" and "b": an unfinished last line is kept.
        end = end == std::string::npos ? output.size() : end + 1;
        lines->push_back(output.substr(start, end - start));
        start = end;
    }
    return true;
}

}  // namespace kest::services
