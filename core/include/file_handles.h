#ifndef KEST_CORE_FILE_HANDLES_H
#define KEST_CORE_FILE_HANDLES_H

// Owners of open files are base's (unique_fd.h, owned_ptr.h); these names
// stay for the callers in core's namespace.

#include "owned_ptr.h"
#include "unique_fd.h"

namespace kest::core {

using base::UniqueFd;
using base::UniqueFile;

}  // namespace kest::core

#endif
