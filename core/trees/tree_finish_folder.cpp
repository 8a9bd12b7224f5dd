// A copied folder given its source's owner, mode and times.

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "tree_path.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

bool FinishFolderCopy(const Folder &from, const Folder &copy)
{
    const struct stat &st = from.Stat();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    tree::Step(TreeStep::kChange, copy.Path(), "");
    return (geteuid() != 0 || fchown(copy.Fd(), st.st_uid, st.st_gid) == 0) &&
           fchmod(copy.Fd(), st.st_mode & 07777) == 0 && futimens(copy.Fd(), times) == 0;
}

}  // namespace kest::core
