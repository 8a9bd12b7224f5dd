#include "file_tool.h"

#include <vector>

#include "qlib_proc.h"

namespace kest::shares {

int FileToolRun(const char *program, std::initializer_list<const char *> args)
{
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const char *arg : args) {
        argv.push_back(const_cast<char *>(arg));
    }
    argv.push_back(nullptr);
    return QLIBCProcExecv(program, argv.data(), 1);
}

}  // namespace kest::shares
