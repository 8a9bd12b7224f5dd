#ifndef KEST_SHARES_SHARE_CHANGE_H
#define KEST_SHARES_SHARE_CHANGE_H

// Changing shares: creation, change (attributes, name, path, encryption),
// deletion, and the data mover that carries a share's folder to another
// volume through the volume's "@tmp" folder. Every change keeps what refers
// to a share in step (smb.conf and the database, NFS rules, copy
// destinations, FTP and default-share keys, service links, the right map,
// Time Machine, the file index, the share-to-share watch list) and runs the
// "share" plugin scripts before and after it.

#include <stdint.h>

#include "kest_file_copy.h"
#include "kest_share.h"
#include "qlib_defs.h"
#include "qlib_info.h"
#include "qlib_mresult.h"

// Steps of KESTShareMove.
#define KEST_SHARE_MOVE_TO_TMP 1  // copy into "@tmp" of the target volume
#define KEST_SHARE_MOVE_FROM_TMP \
    2                                // put the "@tmp" copy at the target path; the source
                                     // loses only what arrived there
#define KEST_SHARE_MOVE_ALL 3        // both
#define KEST_SHARE_MOVE_CLEAN_TMP 4  // remove the "@tmp" copy
#define KEST_SHARE_MOVE_INTO_ENC \
    8  // copy into a new encrypted share; the old data
       // loses only what arrived there

// Clean-data flags of KESTShareDelete.
#define KEST_SHARE_DELETE_KEEP_DATA 0
#define KEST_SHARE_DELETE_CLEAN_DATA 1

// The folder below each volume where moves stage and deletions park data.
#define KEST_SHARE_TMP_DIR "@tmp"

#define KEST_SHARE_INFO_CONF QLIB_INFO_CONF

// Settings keys that follow a renamed share.
#define KEST_SHARE_KEY_FTP_ROOT "ftpanonymousroot"
#define KEST_SHARE_KEY_FTP_CHROOT "ftpanonymouschroot"
#define KEST_SHARE_KEY_DEFSHARE "defshare"
#define KEST_SHARE_DEFAULT_DEFSHARE "public"
#define KEST_SHARE_KEY_HOME_RECYCLE "enable_homeshare_recyclebin"
#define KEST_SHARE_KEY_OLD_RECYCLE "cifs_recycle_bin_enabled"

// Names and files in an encrypted share are at most this many bytes.
#define KEST_SHARE_ENC_NAME_MAX 142

// System events of share changes.
#define KEST_SHARE_EVENT_DIR_NAME_TOO_LONG 0x11800d14u
#define KEST_SHARE_EVENT_FILE_NAME_TOO_LONG 0x11800d15u
#define KEST_SHARE_EVENT_MOUNT_POINT_MOVED 0x11100A04u

QLIB_BEGIN_DECLS

// Creates the share (no old name) or changes the share of the old name into
// the record, which gets the flags of its name and, in an encryption
// transition, its state bits and key length. The copy options (or null)
// are handed to the data mover. 0 or -1.
int KESTShareSet(const char *szOldName, KESTSHARE *pShare, const KEST_COPY_OPTION *pOption);

// The recycle bin of a share ("home": its settings key). 0 or -1.
int KESTShareRecycleBinSet(const char *szShare, int blEnable);
int KESTShareRecycleBinAdminOnlySet(const char *szShare, int blAdminOnly);
int KESTHomeRecycleBinSet(int blEnable);
// Carries the old global recycle-bin switch to every share, then drops it.
// 0 or -1 (the switch kept).
int KESTShareRecycleBinConfUpgrade(void);

// Deletes the shares of the names, a code per name in *ppResult (resized;
// it may move): QLIB_ERR_OPERATION_FAILED not done, 0 deleted. With clean data the folders are
// parked in "@tmp" and removed once smb.conf is regenerated. 0 when at least
// one share was deleted and no plugin failed, else -1.
int KESTShareDelete(const char **pszNames, int count, int blCleanData, PQLIBMRESULT *ppResult);

// One step of moving a share's data (KEST_SHARE_MOVE_*). 0 or -1.
int KESTShareMove(const char *szOldPath, const char *szNewPath, int step,
                  const KEST_COPY_OPTION *pOption);
// Renames a folder into "@tmp" of its volume as its path below the volume
// followed by "." and the time; the new path into the buffer. 0 or -1.
int KESTShareMove2Tmp(const char *szPath, char *szOut, int cbOut);
// The volume part of a share path (with the external share folder on
// models with USB volumes) and its last component. 0 or -1.
int ShareMoveVolumePath(const char *szPath, char *szBuf, int cbBuf);
int ShareMoveLastComponent(const char *szPath, char *szBuf, int cbBuf);

// The share-to-share watch list follows a changed share, or loses a deleted
// one (models with "support_s2s" whose tools exist). 0 or -1.
int KESTS2SWatchedShareUpdate(const KESTSHARE *pPrevious, const KESTSHARE *pShare);
int KESTS2SWatchedShareDelete(const KESTSHARE *pShare);

QLIB_END_DECLS

#endif
