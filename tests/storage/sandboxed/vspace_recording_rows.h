#ifndef KEST_TESTS_VSPACE_RECORDING_ROWS_H
#define KEST_TESTS_VSPACE_RECORDING_ROWS_H

// A layer operation table of recording rows (HA, SNAPSHOT_ORG, FCACHE, as the
// real one), installed for the life of the object. Each operation records
// its call ("load SNAPSHOT_ORG on /dev/md2") and answers what the test set;
// a created or loaded layer's device is NAME(device below), so a stack reads
// as nested calls.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kest_vspace.h"

namespace kest::test {

struct RowKnobs {
    std::vector<std::string> calls;
    std::map<std::string, int> results;  // {"create HA", -1}; 0 by default
    std::set<std::string> lists;         // rows with a configuration list
    std::set<std::string> found;         // rows whose search finds the space's
    std::set<std::string> unsupported;   // rows whose supported test answers 0
    std::set<std::string> inapplicable;  // rows whose applies-to answers 0
    std::set<std::string> noResize;      // rows without a resize slot
};

RowKnobs &Knobs();

class RecordingRows {
public:
    // With emptySlots, every slot of every row is empty.
    explicit RecordingRows(bool emptySlots = false);
    ~RecordingRows();
    RecordingRows(const RecordingRows &) = delete;
    RecordingRows &operator=(const RecordingRows &) = delete;

private:
    const VSPACE_LAYER_IMPL *saved_;
    std::vector<VSPACE_LAYER_IMPL> rows_;
};

}  // namespace kest::test

#endif
