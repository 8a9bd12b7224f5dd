#ifndef KEST_TESTS_SCALE_ACCOUNTS_H
#define KEST_TESTS_SCALE_ACCOUNTS_H

// The account group of the scale benchmark: what an administrator's change
// to the accounts costs the next lookup, a lookup by name, and the domain
// user database build.

#include <vector>

#include "scale_rows.h"

namespace kest::tools {

void AccountRows(const std::vector<int> &userCounts, const std::vector<int> &domainCounts,
                 int rounds, std::vector<Row> &rows);

}  // namespace kest::tools

#endif
