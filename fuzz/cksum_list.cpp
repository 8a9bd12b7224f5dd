// The checksum list checksum.kest of a package or of the boot partition: the
// input is the list, verified against a folder of links, a FIFO and a small
// file (links and FIFOs are summed without running cksum, so most inputs
// cost no process).

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "updt_cksum_list.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    folder = kest::fuzz::ScratchDir() + "/boot";
    mkdir(folder.c_str(), 0755);
    mkdir((folder + "/sub").c_str(), 0755);
    symlink("zImage-image", (folder + "/zImage").c_str());
    symlink("0123456789abcdef0123456789abcdef", (folder + "/rd.bin").c_str());
    symlink("v", (folder + "/sub/vendor").c_str());
    mkfifo((folder + "/fifo").c_str(), 0644);
    kest::fuzz::WriteFile(folder + "/VERSION", "buildnumber=3202\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kest::fuzz::WriteFile(folder + "/" KEST_CKSUM_LIST_NAME,
                          std::string(reinterpret_cast<const char *>(data), size));
    int result =
        size & 1 ? KESTCksumVerify(folder.c_str()) : KESTCksumVerifyList(folder.c_str(), 1);
    KEST_FUZZ_CHECK(result >= 0);
    return 0;
}
