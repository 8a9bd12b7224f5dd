// What the disk layer reads under /proc: the boot module's kernel switch and
// the memory figures. The input is the file's content (the memory figures
// are read from it as from the output of cat /proc/meminfo, without running
// cat).

#include <cstdio>
#include <string>

#include "system/mem_info_read.h"
#include "fuzz_support.h"
#include "kest_system.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string content(reinterpret_cast<const char *>(data), size);
    kest::fuzz::WriteFile("/proc/sys/kernel/kest_dyn_module", content);
    int usb = KESTIsUSBBoot();
    KEST_FUZZ_CHECK(usb == 0 || usb == 1);

    if (size == 0) {
        return 0;
    }
    FILE *text = fmemopen(const_cast<uint8_t *>(data), size, "r");
    KEST_FUZZ_CHECK(text != nullptr);
    KEST_MEM_INFO info = {};
    kest::disks::MemInfoRead(text, &info);
    fclose(text);
    return 0;
}
