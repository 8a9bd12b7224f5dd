#ifndef KEST_SHARES_SHARE_ENC_H
#define KEST_SHARES_SHARE_ENC_H

// Encrypted shares. The files of an encrypted share live in a hidden lower
// folder beside its path ("/volume1/@secret@" for "/volume1/secret"), which
// the eCryptfs mount helper mounts on the share's path with the share's
// passphrase. The passphrase is kept in a key file per share, wrapped under
// a password derived from the share name; its export file is wrapped under
// a fixed password. Secrets reach the tools only through pipes.

#include <stdint.h>

#include "kest_share.h"
#include "qlib_defs.h"
#include "qlib_plugin.h"
#include "shared_names.h"

#define KEST_SHARE_ENC_KEY_DIR "/usr/kest/etc/.encrypt"

#define KEST_SHARE_ENC_MOUNT "/usr/kest/sbin/mount.ecryptfs"
#define KEST_SHARE_ENC_UMOUNT "/bin/umount"
#define KEST_SHARE_ENC_KEYCTL "/usr/kest/sbin/keyctl"
#define KEST_SHARE_ENC_WRAP "/usr/kest/sbin/ecryptfs-wrap-passphrase"
#define KEST_SHARE_ENC_UNWRAP "/usr/kest/sbin/ecryptfs-unwrap-passphrase"
#define KEST_SHARE_ENC_REWRAP "/usr/kest/sbin/ecryptfs-rewrap-passphrase"
#define KEST_SHARE_ENC_NOTIFY "/usr/kest/bin/kestvxmnotify"

// Actions of KESTShareEncryptionAction.
#define KEST_SHARE_ENC_LOCK 1
#define KEST_SHARE_ENC_UNLOCK 2
#define KEST_SHARE_ENC_KEY_WRITE 3
#define KEST_SHARE_ENC_VERIFY 4
#define KEST_SHARE_ENC_DOWNLOAD 5
#define KEST_SHARE_ENC_PATH_GET 6
#define KEST_SHARE_ENC_RENAME 7
#define KEST_SHARE_ENC_DISSOLVE_KEEP 8    // the share folder's content kept aside
#define KEST_SHARE_ENC_DISSOLVE_REMOVE 9  // the share folder removed

// Key modes.
#define KEST_SHARE_KEY_BY_SHARE 1  // 2 for an auto-decrypt share, else 3
#define KEST_SHARE_KEY_PLAIN 2     // the passphrase stored as it is
#define KEST_SHARE_KEY_HASHED 3    // its MD5-crypt stored
#define KEST_SHARE_KEY_STORED 4    // the stored passphrase read into the context
#define KEST_SHARE_KEY_EXPORT 5    // the export file

#define KEST_SHARE_ENC_NAME_SIZE 492
#define KEST_SHARE_ENC_PATH_SIZE 4095
#define KEST_SHARE_ENC_PASS_SIZE 64

// The context of one operation: the caller clears it and fills what it
// knows. Without a record the action reads the share and stores it back.
typedef struct KEST_SHARE_ENC_CTX {
    char szShareName[KEST_SHARE_ENC_NAME_SIZE];
    char szKeyPath[KEST_SHARE_ENC_PATH_SIZE];  // default "<key dir>/<name>"
    char szEncPath[KEST_SHARE_ENC_PATH_SIZE];  // the lower folder
    char szPassphrase[KEST_SHARE_ENC_PASS_SIZE];
    uint16_t keyLength;  // 16 or 32 bytes
    int32_t keyMode;     // KEST_SHARE_KEY_*
    KESTSHARE *pShare;
} KEST_SHARE_ENC_CTX;

#ifdef __cplusplus
static_assert(sizeof(void *) != 4 || sizeof(KEST_SHARE_ENC_CTX) == 8756,
              "the context as the 32-bit target lays it out");
#endif

// The plugin record of a lock or unlock.
typedef struct KEST_SHARE_ENC_PLUGIN {
    QLIBPLUGIN plugin;
    char szShareName[KEST_SHARE_ENC_NAME_SIZE];
    char szSharePath[KEST_SHARE_ENC_PATH_SIZE];
    int32_t action;
    int32_t result;
} KEST_SHARE_ENC_PLUGIN;

QLIB_BEGIN_DECLS

// Runs one action on the context. 0 or -1 (QLIB_ERR_GENERAL an unknown action).
int KESTShareEncryptionAction(int action, KEST_SHARE_ENC_CTX *pCtx);
// Checks or reads the passphrase by the context's key mode. 0 or -1
// (QLIB_ERR_PASSPHRASE_MISMATCH mismatch, QLIB_ERR_KEY_FILE_NOT_FOUND no key file where one must be
// read).
int KeyVerify(KEST_SHARE_ENC_CTX *pCtx);
// Writes the key file (or the export file) by the key mode, with backups.
int KESTShareEncryptionKeyWrite(KEST_SHARE_ENC_CTX *pCtx);
// Fills the lower folder from the record's path. 0 or -1.
int KESTShareEncryptionPathGet(KEST_SHARE_ENC_CTX *pCtx);
// The lock action: unmounts an unlocked share. 0 or -1.
int KESTShareEncryptionUnmount(KEST_SHARE_ENC_CTX *pCtx);
// Removes an unmounted share's empty mount point; one that holds files is
// renamed aside onto its volume. 0 or -1.
int KESTShareEncryptionCleanPath(const char *szPath, const char *szName);
// The share's wrapping password. 0 or -1.
int KESTShareEncryptionWrapPasswordGet(const char *szName, char *szBuf, int cbBuf);
// 1 with the file name of the share's key backup, 0 when none, -1.
int KESTShareEncryptionKeyBackupFind(const char *szDir, const char *szName, char *szBuf, int cbBuf);
// The plugin scripts before (4) or after (5) a lock or unlock. 0 or -1.
int KESTShareEncryptionPluginRun(int action, KEST_SHARE_ENC_PLUGIN *pPlugin);

QLIB_END_DECLS

#endif
