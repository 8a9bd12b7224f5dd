#ifndef KEST_BASE_OWNED_PTR_H
#define KEST_BASE_OWNED_PTR_H

// What a C function hands out, given back to its free function when the
// owner goes: OwnedPtr<QLIBSZLIST, QLIBCSzListFree>. Null is never freed.
// A function that may replace the pointer takes it through an OutPtr.

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kest::base {

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T *pointer) const
    {
        if (pointer != nullptr) {
            Free(pointer);
        }
    }
};

template <typename T, auto Free>
using OwnedPtr = std::unique_ptr<T, FreeWith<Free>>;

// Memory of malloc, strdup, getline and the like.
template <typename T>
using MallocPtr = OwnedPtr<T, ::free>;

using UniqueFile = OwnedPtr<FILE, ::fclose>;

// The address of an owner's pointer for a function that sets or replaces
// it (a list that grows, a result handed out through T **): the owner
// takes what the pointer holds when the call is over.
template <typename T, typename Deleter>
class OutPtr {
public:
    explicit OutPtr(std::unique_ptr<T, Deleter> &owner) : owner_(owner), pointer_(owner.release())
    {
    }
    ~OutPtr() { owner_.reset(pointer_); }
    OutPtr(const OutPtr &) = delete;
    OutPtr &operator=(const OutPtr &) = delete;

    operator T **() { return &pointer_; }

private:
    std::unique_ptr<T, Deleter> &owner_;
    T *pointer_;
};

template <typename T, typename Deleter>
OutPtr<T, Deleter> Out(std::unique_ptr<T, Deleter> &owner)
{
    return OutPtr<T, Deleter>(owner);
}

}  // namespace kest::base

#endif
