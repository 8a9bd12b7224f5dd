// What the disk layer reads under /proc: the boot module's kernel switch and
// the memory figures. The input is the file's content; /proc/meminfo is a
// file of ours bound over the kernel's (inside the sandbox only).

#include <string>
#include <sys/mount.h>

#include "fuzz_support.h"
#include "kest_system.h"

namespace {

std::string meminfo;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    meminfo = kest::fuzz::ScratchDir() + "/meminfo";
    kest::fuzz::WriteFile(meminfo, "");
    if (mount(meminfo.c_str(), "/proc/meminfo", nullptr, MS_BIND, nullptr) != 0) {
        perror("bind /proc/meminfo");
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    kest::fuzz::WriteFile("/proc/sys/kernel/kest_dyn_module", content);
    int usb = KESTIsUSBBoot();
    KEST_FUZZ_CHECK(usb == 0 || usb == 1);

    kest::fuzz::WriteFile(meminfo, content);
    KEST_MEM_INFO info = {};
    KEST_FUZZ_CHECK(KESTSystemMemInfoGet(&info) == 0);
    return 0;
}
