#ifndef KEST_DISKS_FS_H
#define KEST_DISKS_FS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

// File-system ids; the bit of an id is 1 shifted left by it.
#define KEST_FS_UNKNOWN -1
#define KEST_FS_REISERFS 0
#define KEST_FS_VFAT 1
#define KEST_FS_EXT3 2  // also ext2, NFS and tmpfs
#define KEST_FS_EXT4 3  // told only by the mount type
#define KEST_FS_NTFS 4  // also FUSE
#define KEST_FS_CIFS 5
#define KEST_FS_HFSPLUS 6
#define KEST_FS_ISO9660 7
#define KEST_FS_UDF 8

// FS_INFO access
#define KEST_FS_ACCESS_RW 1
#define KEST_FS_ACCESS_RO 2

// FS_PATH_FILTER access mask
#define KEST_FS_FILTER_RW 0x1
#define KEST_FS_FILTER_RO 0x2

#define KEST_FS_PATH_SIZE 256

// One mounted file system; one allocation, released with FSInfoFree.
typedef struct {
    char szMountPoint[KEST_FS_PATH_SIZE];
    char szDevice[KEST_FS_PATH_SIZE];
    uint64_t ullAvail;  // bytes an unprivileged writer may still use
    uint64_t ullTotal;
    int32_t access;  // KEST_FS_ACCESS_*
    int32_t fsId;    // KEST_FS_*
} FS_INFO;

typedef struct {
    const char *szPrefix;  // mount points beginning with it, or null for all
    int accessMask;        // KEST_FS_FILTER_* bits, 0 for every mount
} FS_PATH_FILTER;

QLIB_BEGIN_DECLS

// Bytes available to unprivileged writers on the file system holding the
// path; 0 when it cannot be told.
uint64_t KESTGetFSAvailSize(const char *szPath);

// File-system id of the file system holding the path, by its statfs magic
// alone (ext4 gives KEST_FS_EXT3). A null path, or a missing one when
// blUseCwd is set, asks about the working directory. -1 when unknown.
int KESTGetFSType(const char *szPath, int blUseCwd);

// The device of the volume holding the path ("/dev/..." paths are their own
// device): 0, or -1.
int KESTFSVolPathToDevPath(const char *szPath, char *szDevPath, size_t cbDevPath);

// The id or bit of a file-system name ("ext4"): -1 (logged) or 0 when none.
int KESTGetFSIdByName(const char *szName);
int KESTGetFSBitByName(const char *szName);

// One record per mount point of the list, in a new array of as many slots
// (null where the path is no mount point or of no kind we number); the
// caller frees each record and the array. The number of records, or -1.
int FSInfoGetAll(const QLIBSZLIST *pMountPoints, FS_INFO ***prgpFSInfo);
// FSInfoGetAll of one mount point: 1 with the record, 0 without one, or -1.
int FSInfoGet(const char *szMountPoint, FS_INFO **ppInfo);
void FSInfoFree(FS_INFO *pInfo);

// Appends the mount points that pass the filter (null: all) to the list, in
// mount-table order: 0 or -1.
int KESTFSPathEnum(const FS_PATH_FILTER *pFilter, PQLIBSZLIST *ppList);

// 1 when a mount point is the directory or lies below it, 0 when none, -1.
int KESTFSHasMountPoint(const char *szDir);

// Unmounts the disc-image and network mounts (cifs, iso9660, udf) among the
// kinds of fsMask at the path, or at and below it when blRecursive is 1,
// with the appliance's mount tool: 0 or -1 (the rest then stay mounted).
int KESTFSIsoRemoteUnmount(const char *szPath, int fsMask, int blRecursive);

// Progress of an expansion (resize2fs) of the file system on a device, as a
// percentage: 0, or -1 when none could be read.
int KESTFSExpandProgressGet(const char *szDevPath, float *pPercent);

// Blocks done and blocks in all of a running mkfs on a device: 0 or -1.
int KESTFSMkfsStatusGet(const char *szDevPath, uint64_t *pDone, uint64_t *pTotal);

// ---- Superblock probes (on an unmounted device) ----

// KEST_FS_HFSPLUS, KEST_FS_EXT4 (ext with extents), KEST_FS_EXT3, or -1.
int KESTFSSuperblockProbe(const char *szDevPath);
// The probe's ext answer (KEST_FS_EXT3 or KEST_FS_EXT4), else -1.
int KESTGetExtTypeByDev(const char *szDevPath);
// KESTGetExtTypeByDev of the device holding a volume path.
int KESTGetExtTypeByPath(const char *szFSPath);
// 1 when sector 128 of the device carries the appliance's ReiserFS variant
// magic, else 0.
int KESTFSIsReiserVariant(const char *szDevice);

// ---- Directory utilities ----

// The sizes of the regular files below a directory added up (names beginning
// with "." left out; links to files count their target, links to folders are
// not followed); 0 on failure.
uint64_t KESTGetFullDirSize(const char *szDir);
// mkdir -p: every missing folder of the path, with the mode (-1: 0777 under
// the umask; another mode is used exactly) and owner (both -1: the default;
// a single -1 is the effective id). With replaceNonDir a non-folder in the
// way is replaced. *pszEnd (when given) points into szPath at the end of the
// last component handled. 0, or -1 with errno.
int KESTFSMkdirP(const char *szPath, const char **pszEnd, int replaceNonDir, uid_t uid, gid_t gid,
                 mode_t mode);

QLIB_END_DECLS

#endif
