#ifndef KEST_SERVICES_REPLACEMENT_COMMIT_H
#define KEST_SERVICES_REPLACEMENT_COMMIT_H

#include "file_replace.h"

namespace kest::services {

// Commits the replacement; a failure sets the code of its step (0x0B00 for
// writing or syncing, 0x2800 for the rename), so that callers report a
// replaced file as they reported the rewrite of old.
kest::core::ReplaceStep CommitReplacement(kest::core::Replacement &replacement);

}  // namespace kest::services

#endif
