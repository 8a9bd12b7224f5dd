#ifndef KEST_TEST_SPACE_LIST_DOUBLE_H
#define KEST_TEST_SPACE_LIST_DOUBLE_H

// KESTSpaceInfoEnumByType and KESTSpaceInfoEnum (of volumes) answered from
// records the test makes, until the space list is built from the space map
// and the running arrays. Linked into the suites that list volumes
// (tests/CMakeLists.txt: kestspacelistdouble).

#include <string>
#include <vector>

#include "kest_space.h"

namespace kest::test {

struct SpaceRecord {
    std::string spacePath;    // "/volume1"
    std::string devPath;      // "/dev/md2"
    std::string topLayerDev;  // empty without a layer
    int containerType = SPACE_CONTAINER_INTERNAL;
    int flags = 0;            // SPACE_FLAG_*
    int spaceType = SPACE_TYPE_VOLUME;
};

// The spaces of every later enumeration, in this list order; failing makes
// it answer -1.
void SetSpaces(const std::vector<SpaceRecord> &spaces);
void FailSpaceEnum(bool failing = true);

}  // namespace kest::test

#endif
