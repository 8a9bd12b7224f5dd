#ifndef KEST_CORE_SZ_OWNERS_H
#define KEST_CORE_SZ_OWNERS_H

// Owners of string lists and hashes (base's OwnedPtr). A function that may
// grow one takes kest::base::Out(owner).

#include "owned_ptr.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace kest::core {

using SzListPtr = base::OwnedPtr<QLIBSZLIST, QLIBCSzListFree>;
using SzHashPtr = base::OwnedPtr<QLIBSZHASH, QLIBCSzHashFree>;

}  // namespace kest::core

#endif
