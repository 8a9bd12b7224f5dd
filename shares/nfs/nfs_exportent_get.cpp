#include "kest_nfs.h"
#include "nfs_exports_reader.h"

KEST_NFS_EXPORTENT *KESTNFSExportentGet(int fromKernel, int fromExports)
{
    (void)fromKernel;
    (void)fromExports;
    using namespace kest::shares::nfs;
    ReaderState &state = State();
    if (state.next >= state.entries.size()) {
        return nullptr;
    }
    state.current = state.entries[state.next++];
    ToRecord(state.current, &state.record);
    return &state.record;
}
