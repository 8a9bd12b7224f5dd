/*
 * Turns the step at which a commit stopped into an error code and hands the same step back, so the
 * caller can still tell a write failure from a rename failure.
 */
#include "replacement_commit.h"

#include "qlib_err.h"

namespace kest::services {

kest::core::ReplaceStep CommitReplacement(kest::core::Replacement &replacement)
{
    kest::core::ReplaceStep step = replacement.Commit();
    if (step == kest::core::ReplaceStep::kRename) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
    } else if (step != kest::core::ReplaceStep::kDone) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    }
    return step;
}

}  // namespace kest::services
