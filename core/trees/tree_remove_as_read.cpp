// A source file removed only while it is the file its copy read.

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "tree_path.h"
#include "tree_read_check.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

bool RemoveFileAsRead(const Folder &folder, const char *name, const struct stat &read)
{
    struct stat now;
    if (!folder.StatChild(name, &now)) {
        return tree::Refused(folder.Path(), name, errno, "remove");
    }
    if (NodeIdOf(now) != NodeIdOf(read) || !tree::SameAsRead(read, now)) {
        return tree::Refused(folder.Path(), name, ESTALE, "remove");
    }
    return folder.RemoveFile(name);
}

}  // namespace kest::core
