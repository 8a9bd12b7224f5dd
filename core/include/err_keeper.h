#ifndef KEST_CORE_ERR_KEEPER_H
#define KEST_CORE_ERR_KEEPER_H

// The error state (code, file and line) kept over work whose failures are
// not the caller's to see: a clean-up or an undo after the real failure, a
// lock let go, plugin hooks run around an operation, a line skipped as no
// pair.

#include "qlib_err.h"

namespace kest::core {

// The error state at one moment, to be put back later.
struct ErrState {
    int code = QLIB_ERR_NONE;
    const char *file = nullptr;
    int line = 0;

    static ErrState Now() { return {QLIBCErrGet(), QLIBCErrGetFile(), QLIBCErrGetLine()}; }
    void Set() const { QLIBCErrSet(code, file, line); }
};

// Puts the error state of its start back when it goes.
class ErrKeeper {
public:
    ErrKeeper() : kept_(ErrState::Now()) {}
    ~ErrKeeper() { kept_.Set(); }
    ErrKeeper(const ErrKeeper &) = delete;
    ErrKeeper &operator=(const ErrKeeper &) = delete;

private:
    ErrState kept_;
};

}  // namespace kest::core

#endif
