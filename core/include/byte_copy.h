#ifndef KEST_CORE_BYTE_COPY_H
#define KEST_CORE_BYTE_COPY_H

// Bytes copied from one descriptor to another, each from its own offset
// on: by the kernel (copy_file_range) where it copies between the two, by
// reads and writes where it cannot (an older kernel or the emulator without
// the call, two file systems it does not copy between, a pipe, a file opened
// for appending). Whatever the kernel's copy refuses is done again by the
// reads and writes, so an error is always the read's or the write's own.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kest::core {

struct ByteCopy {
    static constexpr uint64_t kToEnd = UINT64_MAX;
    // The bytes to copy: a source that ends sooner is no copy of them
    // (kSourceEnded). kToEnd: all up to the source's end.
    uint64_t length = kToEnd;
    // The most one step moves, and the most the reads' buffer holds (never
    // more than the length).
    size_t step = 128 * 1024;
    // Asked before each step: false stops the copy (kStopped).
    std::function<bool()> goOn;
    // Told after each step what it moved and what the copy holds by then.
    std::function<void(uint64_t moved, uint64_t copied)> progress;
};

enum class ByteCopyEnd { kDone, kReadFailed, kWriteFailed, kSourceEnded, kStopped, kNoMemory };

struct ByteCopyResult {
    ByteCopyEnd end = ByteCopyEnd::kDone;
    int error = 0;  // the failed read's or write's errno
    uint64_t copied = 0;

    bool Done() const { return end == ByteCopyEnd::kDone; }
};

// Copies as `how` says. On a failure errno is the result's error (0 for an
// early end or a stop).
ByteCopyResult CopyBytes(int in, int out, const ByteCopy &how = ByteCopy());

}  // namespace kest::core

#endif
