// A service definition file edited by hand: read as definitions, each port
// list written back as text, and its first line taken as a port text the
// way the conflict check and the port-range sets read one.

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "service-definitions/port_text_compare.h"
#include "kest_service_conf.h"

namespace {

void WriteBack(const KEST_SERVICE_CONF_PORT *ports)
{
    char text[256];
    char protocols[16];
    if (ports != nullptr) {
        KESTServiceConfPortsToStr(ports, text, sizeof text, protocols, sizeof protocols);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("services", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string file = "/proc/self/fd/" + std::to_string(fd);
        KEST_SERVICE_CONF *conf = nullptr;
        if (KESTServiceConfGet(file.c_str(), &conf) == 0) {
            for (const KEST_SERVICE_CONF_SECTION *s = conf->sections; s != nullptr; s = s->next) {
                WriteBack(s->dst_ports);
                WriteBack(s->src_ports);
            }
        }
        KESTServiceConfListFree(conf);

        const std::string text(reinterpret_cast<const char *>(data), size);
        const std::string line = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
        KEST_SERVICE_CONF_PORT *ports = nullptr;
        if (KESTServiceConfPortsGet(line.c_str(), 1, &ports) == 0) {
            WriteBack(ports);
        }
        KESTServiceConfPortListFree(ports);
        if (QLIB_PORT_RANGE *set = QLIBPortRangeCreate()) {
            QLIBPortRangeImport(set, line.c_str());
            QLIBPortRangeFree(set);
        }
        KEST_SERVICE_CONF_PORT *conflicts = nullptr;
        kest::services::PortTextCompare("1:65535", line.c_str(), &conflicts);
        KESTServiceConfPortListFree(conflicts);
    }
    close(fd);
    return 0;
}
