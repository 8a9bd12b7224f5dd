/*
 * Carries the extended attributes of one open file over to another, name by name; one that fails
 * is logged and the rest still go on.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/types.h>
#include <sys/xattr.h>
#include <vector>

#include "qlib_log.h"
#include "tree_walk.h"

namespace kest::core {

void CopyAttributes(int from, int to, const std::string &path)
{
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<size_t>(size));
    size = flistxattr(from, names.data(), names.size());
    // Names lie end to end, each closed by a zero byte: "user.a" and "user.b" start at 0 and 7 of
    // 14 bytes.
    for (ssize_t at = 0; size > 0 && at < size;
         at += static_cast<ssize_t>(strlen(&names[static_cast<size_t>(at)])) + 1) {
        const char *name = &names[static_cast<size_t>(at)];
        ssize_t length = fgetxattr(from, name, nullptr, 0);
        std::vector<char> value(length > 0 ? static_cast<size_t>(length) : 0);
        // An empty value is still set; one that changed size between the two reads is not.
        if (length < 0 ||
            (length > 0 && fgetxattr(from, name, value.data(), value.size()) != length) ||
            fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
            QLIB_LOG(LOG_WARNING, "%s:%d [%s] attribute [%s] not carried, reason=[(%d)%m]",
                     path.c_str(), name, errno);
        }
    }
}

}  // namespace kest::core
