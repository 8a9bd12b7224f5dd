/*
 * Passes an index change on to the file index or the media index; a selector flag other than 1
 * silences its queue, and the outcome is not returned.
 */
#include "ea_index_notify.h"

namespace kest::shares {

void FileIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                     int op)
{
    if (selector == nullptr || selector->fileIndex == 1) {
        KESTFIndexAdd(path, path2, op);
    }
}

void MediaIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                      int op)
{
    if (selector == nullptr || selector->mediaIndex == 1) {
        KESTIndexAdd(path, path2, op);
    }
}

}  // namespace kest::shares
