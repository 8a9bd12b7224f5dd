/*
 * Collects the SFTP settings, the chroot users, or both, as the flags ask. KESTSFTPConfigGet
 * zeroes the structure and lets ReadSettings and ReadChrootUsers supply its contents; the chroot,
 * anonymous and transfer log settings are those of FTP, read through KESTFTPConfigGet. The
 * structure owns a copied string and a list, so the caller has to hand it to KESTSFTPConfigFree
 * after a successful call.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_ftp.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "settings-files/settings_read.h"

namespace {

constexpr int kDefaultPort = 22;

int ReadSettings(KEST_SFTP_CONF *pConfig)
{
    KEST_FTP_CONF ftp;
    if (KESTFTPConfigGet(&ftp) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get ftp config. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    std::string port;
    if (kest::services::SettingRead(QLIB_INFO_CONF, "sftpPort", 16, &port) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get sftpPort of kestinfo.conf. " QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    // The result of the check is stored as it is, and KESTSFTPIsRunning compares it with 1.
    pConfig->enabled = QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "runsftp", "yes", 0);
    pConfig->userChroot = ftp.userChroot;
    pConfig->anonymousLogin = ftp.anonymousLogin;
    pConfig->anonymousChroot = ftp.anonymousChroot;
    pConfig->xferLog = ftp.xferLog;
    pConfig->port = kest::services::NumberOf(port);
    if (pConfig->port == 0) {
        pConfig->port = kDefaultPort;
    }
    if (ftp.szAnonymousRoot[0] != '\0') {
        // The FTP structure lives in this stack frame, so the root must be copied. An empty root
        // leaves the pointer null.
        pConfig->szAnonymousRoot = strdup(ftp.szAnonymousRoot);
        if (pConfig->szAnonymousRoot == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}

// The chroot users, or null when they cannot be read: the settings are of
// use without them.
PQLIBSZLIST ReadChrootUsers()
{
    PQLIBSZLIST list = QLIBCSzListAlloc(1024);
    if (list == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to malloc for list. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return nullptr;
    }
    if (KESTFTPChrootUserEnum(&list) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get chroot user list. " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        QLIBCSzListFree(list);
        return nullptr;
    }
    // An empty list means there are no chroot users; null means they could not be read.
    return list;
}

}  // namespace

int KESTSFTPConfigGet(int flags, KEST_SFTP_CONF *pConfig)
{
    if (pConfig == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // KESTSFTPConfigFree may run on a half-filled structure when ReadSettings fails, so the
    // pointers have to be null from the start.
    memset(pConfig, 0, sizeof *pConfig);
    if ((flags & KEST_SFTP_CONF_SETTINGS) != 0 && ReadSettings(pConfig) != 0) {
        KESTSFTPConfigFree(pConfig);
        return -1;
    }
    if ((flags & KEST_SFTP_CONF_CHROOT_USERS) != 0) {
        pConfig->pChrootUsers = ReadChrootUsers();
    }
    return 0;
}

void KESTSFTPConfigFree(KEST_SFTP_CONF *pConfig)
{
    if (pConfig == nullptr) {
        return;
    }
    free(pConfig->szAnonymousRoot);
    QLIBCSzListFree(pConfig->pChrootUsers);
    // Clearing the pointers keeps a second call from freeing the same memory again.
    memset(pConfig, 0, sizeof *pConfig);
}
