#include "file_lock_table.h"

#include <cstdio>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include "qlib_err.h"
#include "shared_names.h"

namespace {

// Rows are always taken in this order, whatever the bits, so two processes
// asking for overlapping sets never deadlock.
QLIBFILELOCK lockTable[] = {
    {nullptr, QLIB_LOCK_DIR "/lock_kestinfo", QLIB_LOCK_KESTINFO, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_pw", QLIB_LOCK_PW, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_gr", QLIB_LOCK_GR, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_rc", QLIB_LOCK_RC, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_host", QLIB_LOCK_HOST, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_smb", QLIB_LOCK_SMB, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_exports", QLIB_LOCK_EXPORTS, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_nw", QLIB_LOCK_NW, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_apple", QLIB_LOCK_APPLE, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_snmp", QLIB_LOCK_SNMP, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_win", QLIB_LOCK_WIN, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_tapebkp", QLIB_LOCK_TAPEBKP, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_connect", QLIB_LOCK_CONNECT, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_usbidmap", QLIB_LOCK_USBIDMAP, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_duseruid", QLIB_LOCK_DUSERUID, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_dusergid", QLIB_LOCK_DUSERGID, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_fstab", QLIB_LOCK_FSTAB, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_hotswap", QLIB_LOCK_HOTSWAP, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_space", QLIB_LOCK_SPACE, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_ttys1", QLIB_LOCK_TTYS1, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_srvmgr", QLIB_LOCK_SRVMGR, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_kestmount", QLIB_LOCK_KESTMOUNT, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_lunbkptask", QLIB_LOCK_LUNBKPTASK, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_lunbkp_env", QLIB_LOCK_LUNBKP_ENV, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_pkg", QLIB_LOCK_PKG, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_ftp_currlog", QLIB_LOCK_FTP_CURRLOG, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_sshd_refernce", QLIB_LOCK_SSHD_REFERNCE, 0, 0},
    {nullptr, QLIB_LOCK_DIR "/lock_sftp_currlog", QLIB_LOCK_SFTP_CURRLOG, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

// Set in a child as it is forked: it has the rows but not the locks, which
// are its parent's, and forgets them before it uses the table, however it
// was forked. Should the fork handler not be had, the process id tells.
volatile bool forked = false;
pid_t tableOwner = 0;

void Forked()
{
    forked = true;
}

bool Inherited()
{
    static const bool told = pthread_atfork(nullptr, nullptr, Forked) == 0;
    if (told) {
        const bool inherited = forked;
        forked = false;
        return inherited;
    }
    const pid_t self = getpid();
    const bool inherited = tableOwner != 0 && tableOwner != self;
    tableOwner = self;
    return inherited;
}

}  // namespace

QLIBFILELOCK *kest::core::FileLockTable()
{
    if (Inherited()) {
        QLIBIFileLockCloseAll();
    }
    return lockTable;
}

int kest::core::FileLockRelease(QLIBFILELOCK &row)
{
    int result = 0;
    if (flock(fileno(row.pFile), LOCK_UN) != 0) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        result = -1;
    }
    if (fclose(row.pFile) != 0) {
        result = -1;
    }
    row.pFile = nullptr;
    row.refCount = 0;
    row.lockOp = 0;
    return result;
}
