#include "kest_nfs.h"
#include "nfs_exports_reader.h"

KEST_NFS_EXPORTENT *KESTNFSExportentGet(int fromKernel, int fromExports)
{
    (void)fromKernel;
    (void)fromExports;
    using namespace kest::shares::nfs;
    ReaderState &state = State();
    while (state.next >= state.line.size()) {
        if (!state.reader.NextEntries(state.line)) {
            return nullptr;
        }
        state.next = 0;
    }
    // The record points into the line's entry, which stays until the next call.
    RecordInPlace(state.line[state.next++], &state.record, state.recordPathBytes);
    return &state.record;
}
