// File stamps and the tick of file times: when a file's status proves what
// was read from it.

#include "file_stamp.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "plat_statfs.h"

namespace kest::core {

namespace {

constexpr int64_t kNanos = 1000000000;

// Kinds of file system whose granularity their times may not show: FAT keeps
// two seconds, exFAT ten milliseconds; network and user-space file systems
// keep what their server keeps, which may be a second.
int64_t KindGranularity(uint32_t magic)
{
    switch (magic) {
    case MSDOS_SUPER_MAGIC:
        return 2 * kNanos;
    case EXFAT_SUPER_MAGIC:
        return kNanos / 100;
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
        return kNanos;
    default:
        return 1;
    }
}

// The largest power of ten, up to a second, that divides the nanoseconds.
int64_t TimesGranularity(int64_t nanos)
{
    int64_t granularity = 1;
    while (granularity < kNanos && nanos % (granularity * 10) == 0) {
        granularity *= 10;
    }
    return granularity;
}

int64_t Nanos(int64_t sec, int64_t nsec)
{
    return sec * kNanos + nsec;
}

}  // namespace

bool FileStamp::operator==(const FileStamp &other) const
{
    return dev == other.dev && ino == other.ino && size == other.size &&
           mtimeSec == other.mtimeSec && mtimeNsec == other.mtimeNsec &&
           ctimeSec == other.ctimeSec && ctimeNsec == other.ctimeNsec;
}

FileStamp StampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.ctimeSec = st.st_ctim.tv_sec;
    stamp.ctimeNsec = st.st_ctim.tv_nsec;
    return stamp;
}

bool StampOfFd(int fd, FileStamp *stamp)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    *stamp = StampOf(st);
    return true;
}

struct timespec StampClockNow()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

int64_t StampTickNanos(int fd, const struct stat &st)
{
    struct timespec resolution = {};
    int64_t tick = clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0
                       ? Nanos(resolution.tv_sec, resolution.tv_nsec)
                       : kNanos;
    struct statfs fs = {};
    if (PlatFstatfs(fd, &fs) != 0) {
        return tick > kNanos ? tick : kNanos;
    }
    int64_t granularity = KindGranularity(PlatStatfsMagic(&fs));
    // The change time is always the kernel's own; the modification time may
    // have been set, but only to what the file system keeps as well.
    int64_t shown = TimesGranularity(st.st_ctim.tv_nsec);
    int64_t modified = TimesGranularity(st.st_mtim.tv_nsec);
    shown = modified < shown ? modified : shown;
    granularity = shown > granularity ? shown : granularity;
    return granularity > tick ? granularity : tick;
}

bool StampSettled(const FileStamp &stamp, int64_t tickNanos, const struct timespec &readStart)
{
    return Nanos(readStart.tv_sec, readStart.tv_nsec) - tickNanos >=
           Nanos(stamp.ctimeSec, stamp.ctimeNsec);
}

bool StampAsWrittenHere(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    struct timespec now = StampClockNow();
    int64_t before = Nanos(now.tv_sec, now.tv_nsec) - StampTickNanos(fd, st);
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(before / kNanos);
    times[1].tv_nsec = static_cast<long>(before % kNanos);
    return futimens(fd, times) == 0;
}

}  // namespace kest::core
