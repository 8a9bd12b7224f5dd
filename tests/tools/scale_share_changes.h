#ifndef KEST_TESTS_SCALE_SHARE_CHANGES_H
#define KEST_TESTS_SCALE_SHARE_CHANGES_H

// The scale benchmark's group of what an administrator or a file service
// repeats on a large appliance's shares: one share's change and deletion,
// one NFS rule read, and the per-request lookups by path.

#include <vector>

#include "scale_rows.h"

namespace kest::tools {

void ShareChangeRows(const std::vector<int> &shareCounts, int rounds, std::vector<Row> &rows);

}  // namespace kest::tools

#endif
