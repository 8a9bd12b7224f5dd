#ifndef KEST_UPDATER_UPDT_CKSUM_LIST_H
#define KEST_UPDATER_UPDT_CKSUM_LIST_H

// The checksum list "checksum.kest" of the boot partition and of a package:
// one line per image (CRC, size, name, offset field, sample), optionally ended
// by a trailer "# Kestcksum <size sum> <offset sum> <sample sum>". The lists
// are made when packages are built; the updater only verifies them.
//
// The verifier returns its result as a value and leaves the error state alone.

#include "qlib_defs.h"
#include "shared_names.h"

#define KEST_CKSUM_LIST_NAME "checksum.kest"
// Sums each listed file; its output goes to KEST_CKSUM_OUTPUT, overwritten
// for every file.
#define KEST_CKSUM_PROGRAM "/usr/bin/cksum"

enum {
    KEST_CKSUM_ERR_OPEN = 0x0900,             // list, output or sampled file not opened
    KEST_CKSUM_ERR_SHORT_READ = 0x0A00,       // fewer sample bytes than expected
    KEST_CKSUM_ERR_SEEK = 0x2600,             // positioning at the sample failed
    KEST_CKSUM_ERR_LSTAT = 0x2700,            // a listed file cannot be examined
    KEST_CKSUM_ERR_NO_DIRECTORY = 0x3100,     // no directory given
    KEST_CKSUM_ERR_NEGATIVE_OFFSET = 0x3200,  // a line's offset field lies before the file
    KEST_CKSUM_ERR_MISMATCH = 0x3800,         // mismatch, bad line, bad or missing trailer
    KEST_CKSUM_ERR_COMMAND = 0x8100,          // the per-file command failed
};

QLIB_BEGIN_DECLS

// Verifies the list in szDir against the files below it, trailer optional.
int KESTCksumVerify(const char *szDir);

// Verifies "<szDir>/checksum.kest"; a non-zero fStrict requires the
// trailer. 0 when the list is valid, names at least one file and every listed
// file matches; otherwise the first failing line's value.
int KESTCksumVerifyList(const char *szDir, int fStrict);

// The sample of a file: *pOffset is read (negative: choose one at random) and
// replaced by the offset actually sampled; *pSample and *pSize are set.
// A list records the returned offset plus the file's size.
int KESTCksumSampleGet(const char *szPath, long long *pOffset, int *pSample, int *pSize);

// Compares the first two words of the first line of /tmp/cksum.tmp with
// szCrc and szSize: 0 when both are equal.
int KESTCksumOutputCheck(const char *szCrc, const char *szSize);

QLIB_END_DECLS

#endif
