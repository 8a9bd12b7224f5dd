#include "byte_copy.h"

#include <cerrno>
#include <memory>
#include <new>
#include <unistd.h>

#include "full_io.h"

namespace kest::core {

namespace {

class ByteCopier {
public:
    ByteCopier(int in, int out, const ByteCopy &how) : in_(in), out_(out), how_(how) {}

    ByteCopyResult Run()
    {
        while (result_.copied < how_.length) {
            if (how_.goOn && !how_.goOn()) {
                return End(ByteCopyEnd::kStopped, 0);
            }
            uint64_t left = how_.length - result_.copied;
            size_t want = left < how_.step ? static_cast<size_t>(left) : how_.step;
            ssize_t moved = ByKernel(want);
            if (moved == 0) {
                moved = ByReads(want);
            }
            if (moved < 0) {
                return result_;
            }
            if (moved == 0) {
                return how_.length == ByteCopy::kToEnd ? result_
                                                       : End(ByteCopyEnd::kSourceEnded, 0);
            }
            result_.copied += static_cast<uint64_t>(moved);
            if (how_.progress) {
                how_.progress(static_cast<uint64_t>(moved), result_.copied);
            }
        }
        return result_;
    }

private:
    // What the kernel copied; 0 once it has given up, for the reads to go
    // on (also at the source's end, which a read then tells for sure: some
    // files show no size to the kernel's copy).
    ssize_t ByKernel(size_t want)
    {
        while (kernel_) {
            ssize_t moved = copy_file_range(in_, nullptr, out_, nullptr, want, 0);
            if (moved > 0) {
                return moved;
            }
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            // A refused copy moved nothing: both offsets stand where they did.
            endSeen_ = moved == 0;
            kernel_ = false;
        }
        return 0;
    }

    // What one read gave and was written whole; 0 at the source's end, -1
    // when the read or the write failed. Where the kernel's copy stopped at
    // what it took for the end, a small read tells first, so that a copy of
    // small files takes no buffer.
    ssize_t ByReads(size_t want)
    {
        char probe[4096];
        char *into = probe;
        size_t room = sizeof probe;
        if (!endSeen_ || buffer_) {
            if (!buffer_ && !MakeBuffer()) {
                return -1;
            }
            into = buffer_.get();
            room = room_;
        }
        endSeen_ = false;
        for (;;) {
            ssize_t got = read(in_, into, want < room ? want : room);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                End(ByteCopyEnd::kReadFailed, errno);
                return -1;
            }
            if (got > 0 && !base::WriteAll(out_, into, static_cast<size_t>(got))) {
                End(ByteCopyEnd::kWriteFailed, errno);
                return -1;
            }
            return got;
        }
    }

    bool MakeBuffer()
    {
        size_t room = how_.length < how_.step ? static_cast<size_t>(how_.length) : how_.step;
        room_ = room > 0 ? room : 1;
        buffer_.reset(new (std::nothrow) char[room_]);
        if (!buffer_) {
            End(ByteCopyEnd::kNoMemory, ENOMEM);
            return false;
        }
        return true;
    }

    ByteCopyResult End(ByteCopyEnd end, int error)
    {
        result_.end = end;
        result_.error = error;
        errno = error;
        return result_;
    }

    const int in_;
    const int out_;
    const ByteCopy &how_;
    ByteCopyResult result_;
    bool kernel_ = true;
    bool endSeen_ = false;
    std::unique_ptr<char[]> buffer_;
    size_t room_ = 0;
};

}  // namespace

ByteCopyResult CopyBytes(int in, int out, const ByteCopy &how)
{
    return ByteCopier(in, out, how).Run();
}

}  // namespace kest::core
