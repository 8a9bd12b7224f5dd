#ifndef KEST_DISKS_USB_ID_MAP_H
#define KEST_DISKS_USB_ID_MAP_H

// The USB id map in the usb.ids layout: a vendor line is the vendor id in
// four lower-case hexadecimal digits and its name; the vendor's product
// lines follow it, each a TAB, the product id in four digits and its name.

#include <cstdio>

namespace kest::disks {

// The vendor's name into szVendor and, when the vendor lists the product,
// the product's into szProduct (each cut to its size): 0 when the vendor was
// found, -1 when the map ends first.
int LookupUsbIds(FILE *map, int vendorId, char *szVendor, int cbVendor, int productId,
                 char *szProduct, int cbProduct);

}  // namespace kest::disks

#endif
