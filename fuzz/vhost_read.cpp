// A web server's virtual-host file: its hosts and its "Listen" ports.

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "service-definitions/vhost_read.h"
#include "kest_port_conflict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("vhost", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        // The reader takes a path, which a memfd lacks. Opening it through /proc starts at offset
        // 0, although the write left this descriptor's offset at the end.
        std::string file = "/proc/self/fd/" + std::to_string(fd);
        KEST_VHOST_INFO *hosts = nullptr;
        // The reader gets only tail, so hosts stays null, an empty list, unless it links an entry
        // there.
        KEST_VHOST_INFO **tail = &hosts;
        int count = 0;
        kest::services::VHostFileRead(file.c_str(), 0, &tail, &count);
        KESTVHostInfoListFree(hosts);
        int ports[30];
        KESTVHostPortGet(file.c_str(), ports, 30);
    }
    close(fd);
    return 0;
}
