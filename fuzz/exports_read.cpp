// An exports file edited by hand: read as entries, as the rules of a path,
// and written back.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "nfs/nfs_entry_write.h"
#include "kest_nfs.h"

// Puts the input in an in-memory file and walks its entries between the Set and End calls, which
// share their position without a handle, writing each to a discarded stream; no output is
// compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("exports", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        // Opening this path starts at offset 0, whereas fd itself stands at the end after the
        // write.
        std::string file = "/proc/self/fd/" + std::to_string(fd);
        FILE *sink = fopen("/dev/null", "w");
        KESTNFSExportentSet(file.c_str(), "r");
        while (KEST_NFS_EXPORTENT *entry = KESTNFSExportentGet(0, 1)) {
            // Without a sink the entries are still parsed to the end.
            if (sink != nullptr) {
                kest::shares::nfs::WritePathLine(sink, entry->szPath);
                kest::shares::nfs::WriteEntry(sink, *entry);
            }
        }
        KESTNFSExportentEnd();
        if (sink != nullptr) {
            fclose(sink);
        }
        KEST_NFS_RULE_LIST *rules = nullptr;
        if (KESTNFSRuleGet(KEST_NFS_EXPORTS_MAP, "/volume1/a", &rules) == 1) {
            KESTNFSExtRuleListFree(rules);
        }
    }
    close(fd);
    return 0;
}
