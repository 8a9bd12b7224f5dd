#include "acl_tool.h"

#include "qlib_proc.h"

namespace kest::shares {

bool AclToolRun(const char *form, const char *path, const char *secondPath)
{
    if (form == nullptr || path == nullptr) {
        return false;
    }
    char *argv[] = {const_cast<char *>(kAclTool), const_cast<char *>(form), const_cast<char *>(path),
                    const_cast<char *>(secondPath), nullptr};
    return QLIBCProcExecv(kAclTool, argv, 1) == 0;
}

}  // namespace kest::shares
