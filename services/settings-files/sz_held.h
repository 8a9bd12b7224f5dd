#ifndef KEST_SERVICES_SZ_HELD_H
#define KEST_SERVICES_SZ_HELD_H

// A string list or hash owned by a scope. The functions that may grow one
// take the address of the pointer, which Address() gives.

#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace kest::services {

template <typename T, void (*Free)(T *)>
class SzHeld {
public:
    explicit SzHeld(T *block) : block_(block) {}
    ~SzHeld() { Free(block_); }
    SzHeld(const SzHeld &) = delete;
    SzHeld &operator=(const SzHeld &) = delete;

    T *Get() const { return block_; }
    T **Address() { return &block_; }
    // Hands the block over to the caller.
    T *Release()
    {
        T *block = block_;
        block_ = nullptr;
        return block;
    }

private:
    T *block_;
};

using SzList = SzHeld<QLIBSZLIST, QLIBCSzListFree>;
using SzHash = SzHeld<QLIBSZHASH, QLIBCSzHashFree>;

}  // namespace kest::services

#endif
