#ifndef KEST_PLATFORM_PLAT_SYNC_SIM_H
#define KEST_PLATFORM_PLAT_SYNC_SIM_H

// Syncs that fail, as a medium pulled mid-copy or a failed writeback would:
// the mark is kept in the file-system simulation's folder (plat_fs_sim.h),
// so it reaches every process the test starts.

#include <string>

namespace kest::syncsim {

// Which syncs of a marked file system fail: all of them, only those of
// folders (the entries' names, as after a rename) while files still sync, or
// only those of files (a file's data) while folders and the file system as a
// whole (synced through a folder) still do.
enum class SyncScope { kAll, kFolders, kFiles };

// From now on every sync in `scope` of the file system that holds `path`
// (or, for a block device, the one on it) fails with `error`; 0 clears that
// file system's mark. 0, or -1 with errno.
int FailSyncs(const std::string &path, int error, SyncScope scope = SyncScope::kAll);

}  // namespace kest::syncsim

#endif
