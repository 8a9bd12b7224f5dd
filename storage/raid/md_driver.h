#ifndef KEST_STORAGE_MD_DRIVER_H
#define KEST_STORAGE_MD_DRIVER_H

// What the md driver answers: its levels, its failed calls, its block major.

namespace kest::storage {

// The level code of a kernel level (0, 1, 5, 6, 10, -1), or 0 when it has none.
int RaidLevelCode(int kernelLevel);

// The error state of an md call that failed with errno `error`: QLIB_ERR_NO_SUCH_ENTRY for
// ENODEV (the array is not running), else the failure is logged with the
// call's words and QLIB_ERR_GENERAL set. Returns -1.
int MdCallFailed(int error, const char *what, const char *file, int line);

// The block major of partitionable md devices in /proc/devices, or -1; read
// once per process.
int MdpMajor();

}  // namespace kest::storage

#endif
