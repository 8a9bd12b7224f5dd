#ifndef KEST_SHARES_SHARE_FINDEX_PATHS_H
#define KEST_SHARES_SHARE_FINDEX_PATHS_H

// The file-index files of a share, kept in its metadata folder beside the
// share's own folder.

namespace kest::shares::share {

inline constexpr char kFIndexDb[] = "KEST@.fileindexdb";
inline constexpr char kFIndexQueue[] = "KEST@file_index_queue";

// The companion path of the share's folder for one of those names: the
// path's length, or -1.
int FIndexCompanionPath(const char *shareName, const char *stream, char *path, int cbPath);

}  // namespace kest::shares::share

#endif
