#ifndef KEST_SHARES_FILE_COPY_H
#define KEST_SHARES_FILE_COPY_H

// The system's own copier of files and folder trees: data, owner, SMB
// attributes, times, ACL and metadata (kest_ea_copy.h), fitted to the
// destination's file system (FAT names and sizes, free space), with
// progress and cancellation. A move renames when it can and otherwise
// copies and removes the source after success.

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "kest_platform_stat.h"
#include "qlib_defs.h"

// Bytes just transferred and bytes of this file so far.
typedef void (*KEST_COPY_PROGRESS_CB)(uint64_t ullDone, uint64_t ullFileSoFar);
// A path whose copy failed and the error code.
typedef void (*KEST_COPY_ERROR_CB)(const char *szPath, int code);
// Non-zero cancels.
typedef int (*KEST_COPY_CANCEL_CB)(void);
// Given a destination that exists, 0 with another destination in szOut.
typedef int (*KEST_COPY_RENAME_CB)(const char *szExisting, char *szOut, int cbOut);

// Options of a copy, owned by the caller; null means all 0.
typedef struct KEST_COPY_OPTION {
    // 1 replace, 0 skip (result 0), -1 fail with QLIB_ERR_DESTINATION_EXISTS
    int32_t overwrite;
    int32_t move;             // remove the source after success (or rename)
    int32_t stopOnError;      // a folder walk ends at the first failed entry
    int32_t keepOwner;        // the source's owner and group
    int32_t copyAcl;          // the ACL tool's "-copy"
    int32_t enforceInherit;   // the ACL tool's "-enforce-inherit" (KESTFileCopy)
    int32_t clearArchiveBit;  // clear the source's archive bit after success
    KEST_COPY_PROGRESS_CB pfnProgress;
    KEST_COPY_ERROR_CB pfnError;
    KEST_COPY_CANCEL_CB pfnCancel;
    KEST_COPY_RENAME_CB pfnRename;
    int32_t copyEADir;      // the per-file metadata folder too
    uint32_t uid;           // owner when root and not keeping it; 0 means 1024
    uint32_t gid;           // 0 means 100
    int32_t mediaIndexOff;  // 1: no media-index notification
} KEST_COPY_OPTION;

#ifdef __cplusplus
static_assert(sizeof(void *) != 4 || sizeof(KEST_COPY_OPTION) == 60,
              "fifteen 32-bit fields on the 32-bit target");
#endif

// The owner a copy made by root gets by default.
#define KEST_COPY_DEFAULT_UID 1024
#define KEST_COPY_DEFAULT_GID 100

// Size limits: a file on FAT, and the size above which the destination's
// free space is checked first.
#define KEST_COPY_FAT_MAX_SIZE 4294967295ull
#define KEST_COPY_CHECK_SPACE_SIZE 134217728ull
// Data moves through one buffer of this size.
#define KEST_COPY_CHUNK 8388608u
// Output size of the rename callback.
#define KEST_COPY_NAME_MAX 4096

QLIB_BEGIN_DECLS

// Copies one regular file with umask 0 and the file-index notification,
// then clears the source's archive bit and enforces ACL inheritance on the
// destination when the options say so. 0 (also for a skipped file) or -1.
int KESTFileCopy(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption);
// The copy itself; the destination type -1 is found from its folder.
int FileCopyRegular(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                    int dstType, int blFileIndex);
// Copies size bytes: 0, or -1 (QLIB_ERR_CANCELLED cancelled, QLIB_ERR_COPY_FAILED
// when the source ends first).
int KESTFileCopyFd(int srcFd, int dstFd, uint64_t ullSize, KEST_COPY_PROGRESS_CB pfnProgress,
                   KEST_COPY_CANCEL_CB pfnCancel);
// Writes until everything is written: cbBuf, fewer when the file takes no
// more, or -1 with errno.
ssize_t FileWriteAll(int fd, const void *pBuf, size_t cbBuf);
// Opens a path and refuses anything but a regular file (without waiting on
// a pipe), filling the stat records given: the descriptor, or -1.
int KESTFileOpenCheckRegular(const char *szPath, int flags, mode_t mode, struct stat *pSt,
                             KESTSTAT *pKestSt);
// The first free name "name (n).ext" for n from 1 to 98: 0 or -1. Usable as
// a rename callback.
int KESTFileCopyUniqueName(const char *szPath, char *szOut, int cbOut);
// The absolute path with every FAT-reserved character of its last component
// (newline, CR, " * / : < > ? \ |) made "-": 0 or -1.
int KESTStrReplaceFATReservedChar(const char *szPath, char *szOut, int cbOut);
// Clear the SMB archive attribute of a folder or a file: 0 or -1.
int KESTBackupCleanDirArchiveBit(const char *szDir);
int KESTBackupCleanFileArchiveBit(const char *szFile);

// Copies a folder tree (umask 0): regular files and folders, each folder
// with its SMB attributes, ACL, metadata, owner and times. Hidden folders
// ("@eaDir", "@tmp") and "._" files are not copied as entries. 0 or -1.
int KESTFileCopyDirectory(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption);
// The walk of one folder.
int FileCopyDirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                          int srcType, int dstType, int blFileIndex);
// Copies a folder to another volume through "@tmp" beside the destination,
// then puts it in the destination's place (and, unless blKeepSource,
// removes from the source what arrived there; the rest stays). Anything
// that held the destination's name (an older copy left there) is put aside
// first (KESTFolderPutAside), never removed. The staging copy never moves
// entries and ends at the first one that fails or whose name is taken
// (QLIB_ERR_DESTINATION_EXISTS to the error callback). 0 or -1; a failed copy
// leaves the destination and the source as they were.
int KESTCopyDirToExternal(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                          int blKeepSource);

// The most names KESTFolderPutAside tries.
#define KEST_PUT_ASIDE_MAX 9999
// What holds szPath (a folder with entries, or anything but a folder) is
// renamed with its metadata to the first free "<szPath>.stale.<n>" beside
// it, logged: 1 with that name in szAside. 0 (szAside empty) when nothing or
// an empty folder is there; -1 with the code set when it cannot be moved.
int KESTFolderPutAside(const char *szPath, char *szAside, int cbAside);

QLIB_END_DECLS

#endif
