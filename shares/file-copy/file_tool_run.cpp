/*
 * Puts the program first in the vector, as argv[0], then the arguments in their order, and returns
 * the run's result.
 */
#include "file_tool.h"

#include <string>
#include <vector>

#include "program_run.h"

namespace kest::shares {

int FileToolRun(const char *program, std::initializer_list<const char *> args)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return kest::core::Run(argv).Result();
}

}  // namespace kest::shares
