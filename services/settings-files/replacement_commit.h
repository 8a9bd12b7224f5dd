#ifndef KEST_SERVICES_REPLACEMENT_COMMIT_H
#define KEST_SERVICES_REPLACEMENT_COMMIT_H

#include "file_replace.h"

namespace kest::services {

// Commits the replacement; a failure sets the code of its step (QLIB_ERR_WRITE_FAILED for
// writing or syncing, QLIB_ERR_RENAME_FAILED for the rename): the codes callers already
// report for a settings file that could not be written or renamed.
kest::core::ReplaceStep CommitReplacement(kest::core::Replacement &replacement);

}  // namespace kest::services

#endif
