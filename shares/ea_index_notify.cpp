/*
 * Passes metadata changes on to the two index queues through a replaceable table, whose defaults
 * accept a notification and do nothing.
 */
#include "ea_index_notify.h"

namespace kest::shares {

namespace {

int NothingQueued(const char *, const char *, int)
{
    return 0;
}

const IndexCalls kDefaults = {NothingQueued, NothingQueued};

}  // namespace

IndexCalls indexCalls = kDefaults;

const IndexCalls &IndexCallsDefault()
{
    return kDefaults;
}

void FileIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                     int op)
{
    // Only a flag of exactly 1 asks for the queue; the writer's result is dropped.
    if (selector == nullptr || selector->fileIndex == 1) {
        indexCalls.KESTFIndexAdd(path, path2, op);
    }
}

void MediaIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                      int op)
{
    if (selector == nullptr || selector->mediaIndex == 1) {
        indexCalls.KESTIndexAdd(path, path2, op);
    }
}

}  // namespace kest::shares
