#ifndef KEST_PLATFORM_PLATFORM_STAT_H
#define KEST_PLATFORM_PLATFORM_STAT_H

// The appliance kernel's extended stat (the standard fields plus a creation
// time, with an optional case-insensitive lookup) and its creation-time
// setter. On the appliance these are vendor system calls; elsewhere they are
// simulated: the creation time is the file system's birth time, or the one
// last set through KESTUtime, kept in an extended attribute of our own, and
// the SMB attribute bits are those the simulated vendor calls keep.
// Each call returns 0, or -1 with errno set.

#include <stdint.h>

// One time as the 32-bit kernel records it.
typedef struct KESTTIMESPEC {
    int32_t tv_sec;
    uint32_t tv_nsec;
} KESTTIMESPEC;

// The record as the kernel fills it: the 32-bit ARM 64-bit stat record
// (104 bytes, its padding spelled out so that x86_64 lays it out the same),
// then the creation time. Field names avoid st_atime and friends, which the
// C library defines as macros.
typedef struct KESTSTAT {
    uint64_t st_dev;
    uint8_t pad0[4];
    uint32_t st_ino32;  // the inode cut to 32 bits; st_ino is the whole one
    uint32_t st_mode;
    uint32_t st_nlink;
    uint32_t st_uid;
    uint32_t st_gid;
    uint64_t st_rdev;
    uint8_t pad1[8];
    int64_t st_size;
    uint32_t st_blksize;
    uint8_t pad2[4];
    uint64_t st_blocks;
    KESTTIMESPEC st_atim;
    KESTTIMESPEC st_mtim;
    KESTTIMESPEC st_ctim;
    uint64_t st_ino;
    KESTTIMESPEC st_crtim;  // creation time; unset when tv_sec is 0 or -1
    uint32_t st_smb_attr;   // SMB attribute bits (plat_vendor_file.h), the first reserved word
    uint8_t reserved[12];
} KESTSTAT;

#ifdef __cplusplus
static_assert(sizeof(KESTTIMESPEC) == 8, "KESTTIMESPEC is two 32-bit words");
static_assert(sizeof(KESTSTAT) == 128, "KESTSTAT is the kernel's 128-byte record");
static_assert(__builtin_offsetof(KESTSTAT, st_mode) == 16, "st_mode");
static_assert(__builtin_offsetof(KESTSTAT, st_rdev) == 32, "st_rdev");
static_assert(__builtin_offsetof(KESTSTAT, st_size) == 48, "st_size");
static_assert(__builtin_offsetof(KESTSTAT, st_blksize) == 56, "st_blksize");
static_assert(__builtin_offsetof(KESTSTAT, st_blocks) == 64, "st_blocks");
static_assert(__builtin_offsetof(KESTSTAT, st_atim) == 72, "st_atim");
static_assert(__builtin_offsetof(KESTSTAT, st_mtim) == 80, "st_mtim");
static_assert(__builtin_offsetof(KESTSTAT, st_ctim) == 88, "st_ctim");
static_assert(__builtin_offsetof(KESTSTAT, st_ino) == 96, "st_ino");
static_assert(__builtin_offsetof(KESTSTAT, st_crtim) == 104, "st_crtim");
static_assert(__builtin_offsetof(KESTSTAT, st_smb_attr) == 112, "st_smb_attr");
#endif

// Flags of the extended stat calls, passed to the kernel as they are.
#define KESTST_STAT 0x1                // fill the standard stat fields
#define KESTST_SMB_ATTR 0x2            // fill the SMB attribute bits
#define KESTST_CRTIME 0x8              // fill the creation time
#define KESTST_IS_CASELESS 0x10000000  // look the path up without regard to case

#ifdef __cplusplus
extern "C" {
#endif

// Extended stat of a path (following a final symbolic link), of a path
// without following it, and of an open descriptor.
int KESTStat(const char *path, unsigned int flags, KESTSTAT *st);
int KESTLStat(const char *path, unsigned int flags, KESTSTAT *st);
int KESTFStat(int fd, unsigned int flags, KESTSTAT *st);

// Sets the creation time of a path (following a final symbolic link).
int KESTUtime(const char *path, const KESTTIMESPEC *crtime);

#ifdef __cplusplus
}
#endif

#endif
