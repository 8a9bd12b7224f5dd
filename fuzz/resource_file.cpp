// An older resource file ("KEST:Resource") as a client or an older version
// left it, read as the metadata upgrade reads it for the file's Mac flags and
// as the attribute copy reads its Finder info and fork. Whatever its counts
// and offsets say, the parts read lie in the file.

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "metadata/ea_adouble.h"
#include "fuzz_support.h"
#include "qlib_err.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string file = kest::fuzz::ScratchDir() + "/KEST:Resource";
    kest::fuzz::WriteFile(file, std::string(reinterpret_cast<const char *>(data), size));
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    KEST_FUZZ_CHECK(fd >= 0);

    kest::shares::ea::MacFlags flags;
    const int code = kest::shares::ea::ReadMacFlags(fd, &flags);
    KEST_FUZZ_CHECK(code == 0 || code == QLIB_ERR_READ_FAILED || code == QLIB_ERR_BAD_FORMAT);

    std::vector<uint8_t> finderInfo;
    std::vector<uint8_t> fork;
    if (kest::shares::ea::ReadResourceParts(fd, finderInfo, fork) == 0) {
        KEST_FUZZ_CHECK(finderInfo.size() == KEST_EAS_FINDER_INFO_SIZE);
        KEST_FUZZ_CHECK(fork.size() <= size);
    }
    close(fd);
    return 0;
}
