#ifndef KEST_SHARES_SHARE_ENC_FOLDERS_H
#define KEST_SHARES_SHARE_ENC_FOLDERS_H

// The folders an encrypted share's mount needs.

namespace kest::shares::enc {

// A folder the mount needs: made (0700, then 0777) when missing or not a
// folder. 0 or -1.
int FolderReady(const char *path);

// True when the folder exists and holds entries.
bool HasEntries(const char *path);

}  // namespace kest::shares::enc

#endif
