#ifndef KEST_CORE_FILE_STAMP_H
#define KEST_CORE_FILE_STAMP_H

// What a file's status tells of its content, and when it proves it. Every
// change of a file sets its change time to the clock's time, but only as
// finely as the file system keeps times and the kernel's file clock ticks:
// two changes within one tick can leave the same times (and the same size).
// So a stamp stands for one content only when that content was read at least
// a tick after the file's last change: any later change then gives the file
// another change time. The tick is found from the file system, never assumed.

#include <cstdint>
#include <ctime>
#include <sys/stat.h>

namespace kest::core {

// A file's identity, size and times, to the nanosecond.
struct FileStamp {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    int64_t ctimeSec = 0;
    int64_t ctimeNsec = 0;

    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

FileStamp StampOf(const struct stat &st);
// The open file's stamp as it is now; false with errno.
bool StampOfFd(int fd, FileStamp *stamp);

// The clock the kernel stamps files with (its coarse time), now.
struct timespec StampClockNow();

// The tick of the times of the file at fd, in nanoseconds: the coarser of the
// file clock's tick and the file system's granularity, as the kind of file
// system and the file's own times show it (a file system keeps only
// multiples of its granularity). At most a few seconds.
int64_t StampTickNanos(int fd, const struct stat &st);

// Whether a content read from a moment at `readStart` or later is the only
// one the stamp can stand for: the file's last change lay a tick or more
// before it.
bool StampSettled(const FileStamp &stamp, int64_t tickNanos, const struct timespec &readStart);

// For a file the library writes itself, before it is put in place: its
// modification time set one tick before now. A later write stamps the file
// with the time it happens, modification and change time alike, so none
// gives it this stamp again: the writer may take the stamp it leaves as
// proving the content at once. Only a write that then set the modification
// time back to that very instant within the same tick would escape it.
// False with errno.
bool StampAsWrittenHere(int fd);

// Whether the file at fd (opened for reading only) is open for writing
// anywhere: a writer that may change it in place without a new stamp (one
// write() that a reader overlaps, whose times mark its start; stores through
// a shared mapping, which holds such an open while it lasts). Told by a read
// lease, which the kernel grants only on a file nobody has open for writing,
// taken and given back at once. kUnknown where no lease can be had: a caller
// that neither owns the file nor may take leases, a file system without them.
enum class FileWriters { kNone, kSome, kUnknown };
FileWriters WritersOf(int fd);

}  // namespace kest::core

#endif
