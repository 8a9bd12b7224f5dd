// A stream file from a client: opened, its attributes read, one written and
// counted again.

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "kest_eas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("stream", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
        KESTEASGetAttrCount(fd);
        if (KEST_EAS_HANDLE *handle = KESTEASOpen(fd, KEST_EAS_LOCK_WRITE)) {
            std::vector<uint8_t> value;
            for (int i = 0; i < handle->header.attrCount; ++i) {
                const KEST_EAS_ENTRY &entry = handle->pEntries[i];
                value.resize(entry.length);
                if (pread(fd, value.data(), value.size(), entry.offset) !=
                    static_cast<ssize_t>(value.size())) {
                    __builtin_trap();  // the open promised the values lie inside the file
                }
            }
            int last = handle->header.attrCount - 1;
            const char *name = last >= 0 ? handle->pEntries[last].szName : "fuzz";
            KESTEASWrite(handle, name, "value", 5, 3, KEST_EAS_WRITE_REPLACE);
            KESTEASClose(handle);
            KESTEASGetAttrCount(fd);
        }
    }
    close(fd);
    return 0;
}
