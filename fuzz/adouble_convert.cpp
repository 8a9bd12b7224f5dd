// An AppleDouble file from a client (a sidecar or an old resource file)
// converted into this system's two-entry form; what comes out must be one.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_ea_copy.h"

namespace {

uint32_t Be32(const std::string &bytes, size_t at)
{
    auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

std::string Contents(const std::string &path)
{
    std::string bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, got);
        }
        fclose(file);
    }
    return bytes;
}

const std::string &Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/adouble_convert.XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (Folder().empty()) {
        return 0;
    }
    const std::string source = Folder() + "/source";
    const std::string destination = Folder() + "/._destination";
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    for (int mode : {KEST_EA_ADOUBLE_TO_SIDECAR, KEST_EA_ADOUBLE_TO_RESOURCE}) {
        if (written && EACopyAdouble(source.c_str(), destination.c_str(), mode) == 0) {
            std::string out = Contents(destination);
            // Nothing at all (an empty or missing source), or a header of
            // two entries whose data lies inside the file.
            if (!out.empty()) {
                if (out.size() < 50 || Be32(out, 4) != 0x00020000 || out[24] != 0 || out[25] != 2) {
                    __builtin_trap();
                }
                for (size_t d = 26; d < 50; d += 12) {
                    uint64_t end = static_cast<uint64_t>(Be32(out, d + 4)) + Be32(out, d + 8);
                    if (end > out.size()) {
                        __builtin_trap();
                    }
                }
            }
        }
        unlink(destination.c_str());
    }
    unlink(source.c_str());
    return 0;
}
