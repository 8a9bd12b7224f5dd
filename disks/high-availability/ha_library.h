#ifndef KEST_DISKS_HA_LIBRARY_H
#define KEST_DISKS_HA_LIBRARY_H

// What the high-availability bridges share: the loaded library and its
// reference count, and the frame every bridge calls the library in.

#include "kest_ha.h"

namespace kest::disks {

// Null while the library is not loaded.
extern void *gHADLHandle;
extern int gHADLHandleRef;

// While it lives, a storage web handler runs at nice -15 and real-time I/O
// priority; the values before go back when it ends, whatever the call did.
class HaPriorityRaise {
public:
    HaPriorityRaise();
    ~HaPriorityRaise();
    HaPriorityRaise(const HaPriorityRaise &) = delete;
    HaPriorityRaise &operator=(const HaPriorityRaise &) = delete;

private:
    bool raised_ = false;
    int nice_ = 0;
    int ioprio_ = 0;
};

// Calls the library's function `symbol` of type Function with the arguments,
// or answers `fallback` when HA does not run, the library fails or lacks the
// function.
template <typename Function, typename Result, typename... Args>
Result HaBridgeCall(const char *symbol, Result fallback, Args... args)
{
    HaPriorityRaise priority;
    void *function = nullptr;
    if (KESTHADlGetFP(symbol, &function) != 0) {
        return fallback;
    }
    Result result = function != nullptr ? reinterpret_cast<Function>(function)(args...) : fallback;
    KESTHADlClose();
    return result;
}

}  // namespace kest::disks

#endif
