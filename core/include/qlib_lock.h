#ifndef KEST_CORE_QLIB_LOCK_H
#define KEST_CORE_QLIB_LOCK_H

// Cross-process locks on the fixed files under /tmp/lock/, one file per kind
// of setting. A request word names the files by their bits and carries the
// flock operation in its low four bits: 0x806 takes lock_kestinfo exclusively,
// 0x45 lock_smb shared. Locks are counted per process, so nested code may take
// a lock its caller already holds.

#include <stdio.h>

#include "qlib_defs.h"

// The operations a request carries in its low four bits.
#define QLIB_LOCK_SHARED 5     // LOCK_SH | LOCK_NB
#define QLIB_LOCK_EXCLUSIVE 6  // LOCK_EX | LOCK_NB

// The files' bits, in the order the table takes them.
#define QLIB_LOCK_KESTINFO 0x800u  // /etc/kestinfo.conf
#define QLIB_LOCK_PW 0x10u         // the user files
#define QLIB_LOCK_GR 0x20u         // the group files
#define QLIB_LOCK_RC 0x80u
#define QLIB_LOCK_HOST 0x100u     // host name and interface files
#define QLIB_LOCK_SMB 0x40u       // smb.conf and the share database
#define QLIB_LOCK_EXPORTS 0x200u  // the NFS exports
#define QLIB_LOCK_NW 0x400u
#define QLIB_LOCK_APPLE 0x1000u
#define QLIB_LOCK_SNMP 0x2000u
#define QLIB_LOCK_WIN 0x4000u
#define QLIB_LOCK_TAPEBKP 0x8000u
#define QLIB_LOCK_CONNECT 0x10000u
#define QLIB_LOCK_USBIDMAP 0x20000u
#define QLIB_LOCK_DUSERUID 0x40000u
#define QLIB_LOCK_DUSERGID 0x80000u
#define QLIB_LOCK_FSTAB 0x100000u
#define QLIB_LOCK_HOTSWAP 0x200000u
#define QLIB_LOCK_SPACE 0x400000u
#define QLIB_LOCK_TTYS1 0x800000u
#define QLIB_LOCK_SRVMGR 0x1000000u
#define QLIB_LOCK_KESTMOUNT 0x2000000u
#define QLIB_LOCK_LUNBKPTASK 0x4000000u
#define QLIB_LOCK_LUNBKP_ENV 0x8000000u
#define QLIB_LOCK_PKG 0x10000000u
#define QLIB_LOCK_FTP_CURRLOG 0x20000000u
#define QLIB_LOCK_SSHD_REFERNCE 0x40000000u
#define QLIB_LOCK_SFTP_CURRLOG 0x80000000u

// One row of the process-wide lock table.
typedef struct {
    FILE *pFile;         // open while this process holds the lock, else null
    const char *szPath;  // the lock file
    unsigned int bit;    // 0 ends the table
    int refCount;
    int lockOp;  // the flock operation the lock is held with
} QLIBFILELOCK;

QLIB_BEGIN_DECLS

// Takes every requested lock or none, retrying every 50 ms for up to
// `timeout` seconds. 0, or -1 with QLIB_ERR_LOCK_FAILED (or the directory check's code). A
// request whose low four bits are neither QLIB_LOCK_SHARED nor
// QLIB_LOCK_EXCLUSIVE fails at once with QLIB_ERR_BAD_PARAMETER.
int QLIBCFileLock(unsigned int request, int timeout);
// Drops one reference of each requested lock held; the last one unlocks.
// Bits not held are ignored. 0, or -1 (QLIB_ERR_UNLOCK_FAILED when an unlock failed).
int QLIBCFileUnlock(unsigned int bits);
// Makes sure /tmp/lock/ and every lock file exist. 0, or -1 with QLIB_ERR_LOCK_DIR_FAILED or
// QLIB_ERR_OPEN_FAILED. A /tmp/lock that is not a directory of this process's user or of
// root, or that others may write, is exchanged out for a fresh one of mode 0755 (left under a
// random name, logged) and nothing is made in it: whoever controls it could swap the lock files.
int QLIBCFileLockCheckDir(void);
// For a child right after fork: closes the lock files without unlocking, so
// the parent keeps its locks and the program the child runs inherits none.
// (The table does so by itself too at a child's first use of it: a lock
// counts only for the process that took it.)
int QLIBIFileLockCloseAll(void);

QLIB_END_DECLS

#ifdef __cplusplus
namespace kest::core {

// Lock-table files held for a scope.
class LockHold {
public:
    // Takes the files of `bits` with op (QLIB_LOCK_SHARED or
    // QLIB_LOCK_EXCLUSIVE), waiting up to `timeout` seconds.
    LockHold(unsigned bits, int op, int timeout);
    // Releases what is still held, keeping the caller's error code.
    ~LockHold();
    LockHold(const LockHold &) = delete;
    LockHold &operator=(const LockHold &) = delete;

    // False with QLIB_ERR_LOCK_FAILED when another process kept them for the whole time.
    bool Held() const { return held_; }
    // Releases now: 0, or -1 (QLIB_ERR_UNLOCK_FAILED).
    int Release();

private:
    unsigned bits_;
    bool held_;
};

}  // namespace kest::core
#endif

#endif
