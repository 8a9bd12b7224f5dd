#ifndef KEST_SHARES_FILE_TOOL_H
#define KEST_SHARES_FILE_TOOL_H

// The file tools the copier and the metadata code run ("/bin/cp",
// "/bin/mv", "/bin/rm"): always from an argument vector, never a shell line,
// so that no file name can change what runs. Waited for.

#include <initializer_list>

namespace kest::shares {

constexpr const char *kCp = "/bin/cp";
constexpr const char *kMv = "/bin/mv";
constexpr const char *kRm = "/bin/rm";

// The program's exit status: 0 success, 255 when it could not be started,
// -1 when it was killed or could not be forked.
int FileToolRun(const char *program, std::initializer_list<const char *> args);

// True when the status is that of a program that did not run at all.
inline bool FileToolNotRun(int status)
{
    return status == 255 || status < 0;
}

}  // namespace kest::shares

#endif
