/*
 * Answers 1 if the SATA table names a device, and 0 if it names none or cannot be opened.
 */
#include "device_table.h"
#include "disk_name.h"
#include "kest_extvol.h"
#include "kest_usb.h"
#include "qlib_err.h"

int KESTSATADevEnum(void)
{
    kest::disks::File table = kest::disks::OpenFile(KEST_SATA_TAB);
    if (!table) {
        return 0;
    }
    int found = 0;
    // Returning false stops the walk at the first name.
    int read = kest::disks::ForEachTableName(table.get(), [&](const char *) {
        found = 1;
        return false;
    });
    if (read < 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
    }
    return found;
}
