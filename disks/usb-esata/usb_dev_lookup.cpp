/*
 * Turns a USB vendor and product id into names by one forward scan of a text map. The entry point
 * checks the buffers, answers for the root hubs' vendor without opening the map, and otherwise
 * passes the open file on. The scan first looks for the vendor's line; after that, only the
 * TAB-led lines right below it are searched for the product. Both names go through one helper that
 * trims them and cuts them to the caller's size.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "disk_name.h"
#include "kest_usb.h"
#include "line_reader.h"
#include "qlib_err.h"
#include "qlib_str.h"
#include "usb_id_map.h"

namespace {

// The root hubs' vendor: the kernel names them itself.
constexpr int kRootHubVendor = 0x1D6B;

// The trimmed text after the id's digits into the buffer, cut to fit.
void CopyName(const char *text, char *buffer, int size)
{
    // A negative size would become a huge one in the cast to size_t below.
    if (size < 1) {
        return;
    }
    std::string name(text);
    name.resize(static_cast<size_t>(QLIBCStrTrimSpace(&name[0], nullptr)));
    snprintf(buffer, static_cast<size_t>(size), "%s", name.c_str());
}

}  // namespace

namespace kest::disks {

int LookupUsbIds(FILE *map, int vendorId, char *szVendor, int cbVendor, int productId,
                 char *szProduct, int cbProduct)
{
    // Ids are 16 bits: another number names no vendor or product of the map.
    if (vendorId < 0 || vendorId > 0xFFFF) {
        return -1;
    }
    char vendor[8];
    char product[8] = "";
    // 0x46d becomes "046d": the leading zero is needed to compare as text with the map.
    snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(vendorId));
    if (productId >= 0 && productId <= 0xFFFF) {
        snprintf(product, sizeof product, "\t%04x", static_cast<unsigned>(productId));
    }
    kest::base::LineReader lines(map);
    int result = -1;
    bool inVendor = false;
    for (std::string_view text; lines.Next(&text);) {
        const char *line = text.data();
        if (!inVendor) {
            if (strncmp(line, vendor, 4) == 0) {
                CopyName(line + 4, szVendor, cbVendor);
                inVendor = true;
            }
            continue;
        }
        // The vendor's block is over: its name is filled in and szProduct stays untouched.
        if (line[0] != '\t') {
            result = 0;
            break;
        }
        // A product id out of range left product empty, so only the vendor is looked up.
        if (product[0] != '\0' && strncmp(line, product, 5) == 0) {
            CopyName(line + 5, szProduct, cbProduct);
            result = 0;
            break;
        }
    }
    return result;
}

}  // namespace kest::disks

int KESTUSBDevLookup(int vendorId, char *szVendor, int cbVendor, int productId, char *szProduct,
                     int cbProduct)
{
    if (szVendor == nullptr || szProduct == nullptr || cbVendor < 0 || cbProduct < 0) {
        return -1;
    }
    if (vendorId == kRootHubVendor) {
        return 0;
    }
    kest::disks::File map = kest::disks::OpenFile(KEST_USB_ID_MAP);
    if (!map) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    return kest::disks::LookupUsbIds(map.get(), vendorId, szVendor, cbVendor, productId, szProduct,
                                     cbProduct);
}
