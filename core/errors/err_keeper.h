#ifndef KEST_CORE_ERR_KEEPER_H
#define KEST_CORE_ERR_KEEPER_H

#include "qlib_err.h"

namespace kest::core {

// Keeps the error state (code, file and line) of the scope's start for work
// whose failures are not the caller's to see: plugin hooks run inside other
// operations, a line skipped as no pair, a clean-up after the real failure.
class ErrKeeper {
public:
    ErrKeeper() : code_(QLIBCErrGet()), file_(QLIBCErrGetFile()), line_(QLIBCErrGetLine()) {}
    ~ErrKeeper()
    {
        if (QLIBCErrGet() != code_ || QLIBCErrGetFile() != file_ || QLIBCErrGetLine() != line_) {
            QLIBCErrSet(code_, file_, line_);
        }
    }
    ErrKeeper(const ErrKeeper &) = delete;
    ErrKeeper &operator=(const ErrKeeper &) = delete;

private:
    int code_;
    const char *file_;
    int line_;
};

}  // namespace kest::core

#endif
