#ifndef KEST_TESTS_PROGRESS_CAPTURE_H
#define KEST_TESTS_PROGRESS_CAPTURE_H

// Every line a run writes to /tmp/update.progress, in order. The file is
// overwritten in place, so it is replaced by a FIFO that this object holds
// open: each write lands in the pipe and is read back here.

#include <string>
#include <vector>

namespace kest::test {

class ProgressCapture {
public:
    ProgressCapture();
    ~ProgressCapture();
    ProgressCapture(const ProgressCapture &) = delete;
    ProgressCapture &operator=(const ProgressCapture &) = delete;

    // The lines written since the last call, as "<letter>:<number>" ("P:60").
    std::vector<std::string> Lines();

private:
    int fd_ = -1;
};

}  // namespace kest::test

#endif
