#include "space_state_folder.h"

#include <cerrno>
#include <sys/stat.h>

namespace kest::storage {

bool FolderSafeOrMissing(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

}  // namespace kest::storage
