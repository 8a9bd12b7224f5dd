#include "kest_nfs.h"
#include "nfs_exports_reader.h"

int KESTNFSExportentEnd(void)
{
    using namespace kest::shares::nfs;
    ReaderState &state = State();
    int rc = state.failed ? -1 : 0;
    state = ReaderState{};
    return rc;
}
