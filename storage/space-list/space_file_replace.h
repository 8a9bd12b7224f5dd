#ifndef KEST_STORAGE_SPACE_FILE_REPLACE_H
#define KEST_STORAGE_SPACE_FILE_REPLACE_H

// How the storage state files under /tmp/space and /etc/space are replaced:
// whole, so that a reader never finds one torn or stale.

#include <string>

namespace kest::storage {

enum class ReplaceStep { kDone, kOpen, kWrite, kRename };

// Writes the content into tmpPath (removed first, created exclusively, never
// through a link, mode 0644), syncs it, and renames it over path only when
// every write and the close succeeded; a temporary not renamed is removed.
// The step that failed, with errno telling why.
ReplaceStep ReplaceFile(const std::string &path, const std::string &tmpPath,
                        const std::string &content);

// True when the folder is missing, or a folder of root's that no one else
// may write into: anyone who could would swap the state files root reads
// there (by name) for their own.
bool FolderSafeOrMissing(const char *path);

}  // namespace kest::storage

#endif
