// A USB id map of any content: names looked up into small and exact buffers,
// which must stay terminated inside them.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "usb-esata/usb_id_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int ids[][2] = {{0x0781, 0x5567}, {0x0000, 0x0000}, {0xffff, 0xffff}};
    for (const auto &id : ids) {
        for (int cb : {1, 8, 128}) {
            FILE *map = fmemopen(const_cast<uint8_t *>(data), size, "r");
            if (map == nullptr) {
                return 0;
            }
            char vendor[128];
            char product[128];
            memset(vendor, 'v', sizeof vendor);
            memset(product, 'p', sizeof product);
            vendor[cb - 1] = '\0';
            product[cb - 1] = '\0';
            kest::disks::LookupUsbIds(map, id[0], vendor, cb, id[1], product, cb);
            fclose(map);
            if (memchr(vendor, '\0', static_cast<size_t>(cb)) == nullptr ||
                memchr(product, '\0', static_cast<size_t>(cb)) == nullptr) {
                abort();
            }
        }
    }
    return 0;
}
