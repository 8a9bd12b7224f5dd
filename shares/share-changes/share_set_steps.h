#ifndef KEST_SHARES_SHARE_SET_STEPS_H
#define KEST_SHARES_SHARE_SET_STEPS_H

// The helpers of share creation and change: the plugin context, volume
// checks, the write-bio switch of parity arrays, holding clients off a share
// whose data moves, and the name-length walk of a share being encrypted.

#include <stdint.h>
#include <string>
#include <sys/stat.h>

#include "kest_share.h"
#include "qlib_plugin.h"

namespace kest::shares {

// The "share_set" plugin context.
struct SharePlugin {
    QLIBPLUGIN plugin;
    int32_t result;              // 0 or -1
    const KESTSHARE *pPrevious;  // null for a creation
    const KESTSHARE *pShare;
};

// Sets the arguments and runs the scripts. 0 or -1 (QLIB_ERR_BAD_PARAMETER a record
// without name or path; nothing runs).
int SharePluginExec(int action, SharePlugin *pCtx);

// 1 when the volume holding the path is writable (or is a USB or eSATA
// volume), else 0 (QLIB_ERR_VOLUME_INFO not mounted, QLIB_ERR_READ_ONLY read-only).
int ShareVolumeIsWritable(const char *szPath);

// On models without USB volumes, writes "0" into the write-bio switch of
// every RAID 5 and RAID 6 array of the share's space. 0 or -1.
int ShareWriteBioCheckAndSet(const char *szPath);

// Stores the previous record with the forbidden bit under its name,
// regenerates smb.conf and reloads the file services. 0 or -1.
int ShareForbid(KEST_SHARE_DB *pDb, KESTSHARE *pPrevious, const char *szOldName);

// The name-length check of a share's tree, its folder's own name among them,
// walked from its folder's descriptor: 0 every name fits, 1 stopped at a
// name longer than an encrypted share takes (QLIB_ERR_PATH_TOO_LONG, the
// event recorded), -1 the tree could not be walked (errno).
int ShareNameLengthCheck(const char *szPath);

// True for anything but an absent path or an empty folder: what a move
// must not replace.
bool ShareFolderOccupied(const char *szPath);

// The volume base path of a share path ("" when it has none).
std::string ShareVolumeOf(const char *szPath);

}  // namespace kest::shares

#endif
