#include "s2s_tools.h"

#include <string>
#include <vector>

#include "proc_child.h"
#include "program_run.h"

namespace kest::shares::s2s {

int Run(const char *tool, std::initializer_list<const char *> args)
{
    std::vector<std::string> argv{tool};
    // Up to four arguments; the list ends at the first null.
    for (const char *arg : args) {
        if (arg == nullptr || argv.size() > 4) {
            break;
        }
        argv.emplace_back(arg);
    }
    kest::core::RunOptions options;
    options.flags =
        kest::core::RunOptions::kNewSession | kest::core::RunOptions::kPathOnlyEnvironment;
    return kest::core::ProcResult(kest::core::Run(argv, options));
}

}  // namespace kest::shares::s2s
