#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_fs.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

// Sums the regular files of a physical walk; a name beginning with "." is
// neither counted nor entered, as a "*" listing would not match it. A link
// is not followed (it may lead anywhere, or back into the tree) and counts
// nothing.
class SizeSum : public kest::core::TreeVisitor {
public:
    kest::core::TreeVisit Entry(const kest::core::Folder &, const char *name, const struct stat &st,
                                const std::string &) override
    {
        if (name[0] == '.') {
            return kest::core::TreeVisit::kNext;
        }
        if (S_ISREG(st.st_mode)) {
            total += static_cast<uint64_t>(st.st_size);
        }
        return S_ISDIR(st.st_mode) ? kest::core::TreeVisit::kEnter : kest::core::TreeVisit::kNext;
    }
    uint64_t total = 0;
};

}  // namespace

uint64_t KESTGetFullDirSize(const char *szDir)
{
    if (szDir == nullptr || szDir[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    std::string dir = szDir;
    if (dir[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to get current directory");
            return 0;
        }
        dir = kest::base::PathJoin(cwd, dir);
    }
    kest::core::Folder root;
    if (!kest::core::OpenTreeFolder(dir, &root)) {
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return 0;
    }
    SizeSum sum;
    if (!kest::core::WalkTree(root, sum)) {
        // What could not be walked counts nothing, as before.
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
    }
    return sum.total;
}
