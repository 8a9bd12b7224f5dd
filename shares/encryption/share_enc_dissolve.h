#ifndef KEST_SHARES_SHARE_ENC_DISSOLVE_H
#define KEST_SHARES_SHARE_ENC_DISSOLVE_H

// Taking an encrypted share apart, data before key: its key files go only
// once the lower folder has left its place, so that no step that fails can
// leave ciphertext without the key that opens it. A step that fails mounts
// the share again when it was unlocked, leaving it as it was.

#include "kest_share_enc.h"

namespace kest::shares::enc {

// Finds the lower folder and locks the share (the context names it and holds
// its record). 0 or -1; *wasUnlocked tells whether it was mounted before.
int LockForDissolve(KEST_SHARE_ENC_CTX *ctx, bool *wasUnlocked);

// After a failed step: the share mounted again with its stored key when it
// was unlocked. The error state stays that of the failure.
void Remount(KEST_SHARE_ENC_CTX *ctx, bool wasUnlocked);

// Puts the lower folder in the share's place, the unmounted mount point
// emptied first: its content set aside (KEST_SHARE_ENC_DISSOLVE_KEEP) or
// removed. The key files are not touched. 0, or -1 with the code set (QLIB_ERR_READ_ONLY
// on a read-only volume, else QLIB_ERR_RENAME_FAILED for the rename).
int DissolveData(int action, KEST_SHARE_ENC_CTX *ctx);

// Removes the share's key file and its backup.
void KeyFilesRemove(const char *keyPath, const char *name);

// Data kept past its share keeps its key: the key file (or, without one,
// its backup) is renamed "@<name>@<seconds>" in the key folder, a name that
// no share reads as its key or its backup, and the place is logged. The
// share's backup goes, so that a new share of the name does not take it.
void KeyFileKeep(const char *keyPath, const char *name, const char *dataPath);

}  // namespace kest::shares::enc

#endif
