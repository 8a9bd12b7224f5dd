#ifndef KEST_STORAGE_SPACE_STATE_FOLDER_H
#define KEST_STORAGE_SPACE_STATE_FOLDER_H

// The folders of the storage state files under /tmp/space and /etc/space.

namespace kest::storage {

// True when the folder is missing, or a folder of root's that no one else
// may write into: anyone who could would swap the state files root reads
// there (by name) for their own.
bool FolderSafeOrMissing(const char *path);

}  // namespace kest::storage

#endif
