// A layer status file as another process may have left it: every line read
// as the lookup by device path and as the whole-file scans read it, each
// entry parsed into a space's record and written back.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "commands/text_line.h"
#include "layers/vspace_layer_file.h"
#include "kest_vspace.h"

namespace vspace = kest::storage::vspace;

namespace {

void ParseAndWrite(const std::string &entry)
{
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        return;
    }
    KESTVirtualSpaceLayerEntryParse(entry.c_str(), &hash);
    char top[VSPACE_DEV_PATH_SIZE];
    VSpaceOpTopLayerGet(hash, top, sizeof top);
    free(KESTVirtualSpaceLayerEntryToStr(hash));
    QLIBCSzHashFree(hash);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("vspace_layer.status", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    FILE *file = nullptr;
    if (write(fd, data, size) == static_cast<ssize_t>(size) && lseek(fd, 0, SEEK_SET) == 0) {
        file = fdopen(fd, "r");
    }
    if (file == nullptr) {
        close(fd);
        return 0;
    }
    std::string line;
    while (kest::storage::ReadTextLine(file, line)) {
        vspace::KeyedLine keyed;
        if (vspace::ReadKeyedLine(line, keyed)) {
            ParseAndWrite(keyed.entry);
        }
        std::string entry;
        if (vspace::ReadEntryOfLine(line, entry)) {
            ParseAndWrite(entry);
        }
    }
    fclose(file);
    return 0;
}
