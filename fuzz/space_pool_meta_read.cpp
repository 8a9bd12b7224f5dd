// A pool's metadata store as a damaged or foreign volume may hold it: opened,
// enumerated, and looked up by key and by value.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "kest_space_pool.h"
#include "qlib_szhash.h"

namespace {

// A folder standing for the pool's group, removed when the program ends.
char gFolder[] = "/tmp/kest-pool-meta-XXXXXX";
char gStore[sizeof gFolder + sizeof KEST_POOL_META_LV_NAME + 1];

void RemoveFolder()
{
    unlink(gStore);
    rmdir(gFolder);
}

bool FolderMade()
{
    static const bool made = [] {
        if (mkdtemp(gFolder) == nullptr) {
            return false;
        }
        snprintf(gStore, sizeof gStore, "%s/%s", gFolder, KEST_POOL_META_LV_NAME);
        std::atexit(RemoveFolder);
        return true;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20 || !FolderMade()) {
        return 0;
    }
    int fd = open(gStore, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!written) {
        return 0;
    }
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    if (hash != nullptr) {
        KESTSpacePoolMetaEnum(gFolder, &hash);
        QLIBCSzHashFree(hash);
    }
    char out[64];
    KEST_POOL_META_QUERY byKey = {"volume_1", nullptr};
    KESTSpacePoolMetaGet(gFolder, &byKey, out, sizeof out);
    KEST_POOL_META_QUERY byValue = {nullptr, ""};
    KESTSpacePoolMetaGet(gFolder, &byValue, out, sizeof out);
    return 0;
}
