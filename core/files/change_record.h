#ifndef KEST_CORE_CHANGE_RECORD_H
#define KEST_CORE_CHANGE_RECORD_H

// The change generation's record as it lies at the start of a lock file, and
// the lock file of a lock bit.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "change_generation.h"

namespace kest::core {

// Little-endian, the same on every target: magic, check, epoch, count, then
// the stamp's dev, ino, size, modification and change seconds, their
// nanoseconds.
inline constexpr size_t kChangeRecordSize = 80;

// The lock file of the bit, or null for a bit the lock table does not hold.
const char *ChangeLockFile(unsigned bit);
// The lock table's open file of the bit when this process holds it, else -1.
int ChangeLockHeldFd(unsigned bit);

// Reads the record at fd: false when there is none (an empty file) or it is
// foreign. A read that a writer tore is made again, at last under the
// record's lock; `lockHeld`: the caller holds that lock already.
bool ChangeRecordRead(int fd, ChangeGeneration *generation, bool lockHeld);
bool ChangeRecordWrite(int fd, const ChangeGeneration &generation);

// The record's byte range locked for writing (exclusive) or reading at fd,
// until Unlock or the descriptor's close.
bool ChangeRecordLock(int fd, bool exclusive);
void ChangeRecordUnlock(int fd);

// The record of the bit read and written back changed, under its lock:
// `change` is given what the record held (had: whether it held one of
// ours) and makes it what it is to be. A record it is given fresh has a new
// epoch and the count 0. False with a log line naming `path` when the lock
// file cannot be opened as root's own or written.
bool ChangeRecordUpdate(unsigned bit, const char *path,
                        const std::function<void(ChangeGeneration &record, bool had)> &change);

}  // namespace kest::core

#endif
