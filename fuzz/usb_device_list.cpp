// The kernel's USB device list as an older or stranger kernel writes it:
// searched for a few devices, each found one holding only bounded texts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "usb-esata/usb_device_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int wanted[][2] = {{1, 1}, {2, 5}, {0, 0}, {-1, -1}};
    for (const auto &device : wanted) {
        FILE *list = fmemopen(const_cast<uint8_t *>(data), size, "r");
        if (list == nullptr) {
            return 0;
        }
        kest::disks::UsbDeviceFields fields;
        int found = kest::disks::FindUsbDevice(list, device[0], device[1], &fields);
        fclose(list);
        if (found == 1 && (fields.bus != device[0] || fields.devNum != device[1] ||
                           fields.manufacturer.size() > 127 || fields.product.size() > 127 ||
                           fields.serial.size() > 127)) {
            abort();
        }
    }
    return 0;
}
