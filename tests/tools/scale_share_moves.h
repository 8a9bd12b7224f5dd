#ifndef KEST_TESTS_SCALE_SHARE_MOVES_H
#define KEST_TESTS_SCALE_SHARE_MOVES_H

// The scale benchmark's group of a share's move to another volume: many small
// files, and one large file.

#include <vector>

#include "scale_rows.h"

namespace kest::tools {

void ShareMoveRows(int rounds, std::vector<Row> &rows);

}  // namespace kest::tools

#endif
