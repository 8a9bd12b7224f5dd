/*
 * Builds the ACL tool's argument vector and runs it, by path or by open descriptor; a missing form
 * or first target is refused before anything runs.
 */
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

bool AclToolRunAt(const char *form, int fd, int secondFd)
{
    if (form == nullptr || fd < 0) {
        return false;
    }
    kest::core::RunOptions options;
    std::vector<std::string> argv{kAclTool, form, "/proc/self/fd/" + std::to_string(fd)};
    // The path names an entry in the tool's own descriptor table, so the tool must receive this
    // descriptor under the same number: 7 is passed as "/proc/self/fd/7".
    options.handOn.push_back(fd);
    if (secondFd >= 0) {
        argv.push_back("/proc/self/fd/" + std::to_string(secondFd));
        options.handOn.push_back(secondFd);
    }
    return kest::core::Run(argv, options).Succeeded();
}

}  // namespace kest::shares
