#ifndef KEST_CORE_PLUGIN_ERR_KEEPER_H
#define KEST_CORE_PLUGIN_ERR_KEEPER_H

#include "qlib_err.h"

namespace qlib {

// Plugin hooks run inside other operations: whatever they fail at, the
// caller's error state (code, file and line) is as it was when they return.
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

}  // namespace qlib

#endif
