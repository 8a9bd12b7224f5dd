#include "kest_nfs.h"
#include "nfs_exports_reader.h"

int KESTNFSExportentEnd(void)
{
    using namespace kest::shares::nfs;
    ReaderState &state = State();
    // A line that does not parse fails the file, whether or not its entries
    // were asked for.
    while (state.reader.NextEntries(state.line)) {
    }
    int rc = state.failed || state.reader.Failed() ? -1 : 0;
    state.Reset();
    return rc;
}
