#include "acl_tool.h"

#include <string>
#include <vector>

#include "program_run.h"

namespace kest::shares {

bool AclToolRun(const char *form, const char *path, const char *secondPath)
{
    if (form == nullptr || path == nullptr) {
        return false;
    }
    std::vector<std::string> argv{kAclTool, form, path};
    if (secondPath != nullptr) {
        argv.emplace_back(secondPath);
    }
    return kest::core::Run(argv).Succeeded();
}

}  // namespace kest::shares
