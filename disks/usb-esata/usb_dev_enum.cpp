/*
 * Lists the hot-plugged devices of the requested kinds as an array of name pointers, with the
 * names stored in the same buffer. One table is read per call: the eSATA flag selects the SATA
 * table, even when combined with other flags. ForEachTableName feeds the names to a filter by
 * prefix, and disks must also open. The result is the number of names, and *pNeeded sums the bytes
 * they take.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "device_table.h"
#include "disk_name.h"
#include "kest_usb.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_lines.h"

namespace {

constexpr int kAnyClass =
    KEST_USB_DEV_DISK | KEST_USB_DEV_PRINTER | KEST_USB_DEV_NET | KEST_USB_DEV_ESATA;

bool IsDiskName(const char *name)
{
    return kest::core::StartsWith(name, "sd") || kest::core::StartsWith(name, "usb");
}

// An "sd" name answers to the disk and eSATA flags, a "usb" name to the disk flag alone.
bool Listed(const char *name, int flags)
{
    return (kest::core::StartsWith(name, "lp") && (flags & KEST_USB_DEV_PRINTER)) ||
           (kest::core::StartsWith(name, "ip") && (flags & KEST_USB_DEV_NET)) ||
           (IsDiskName(name) && (flags & KEST_USB_DEV_DISK)) ||
           (kest::core::StartsWith(name, "sd") && (flags & KEST_USB_DEV_ESATA));
}

// A disk the table names but whose node is gone (or never was) is not
// listed; a name that is no plain device name never becomes a path.
bool DiskOpens(const char *name)
{
    if (!kest::disks::IsPlainName(name)) {
        return false;
    }
    std::string path = std::string("/dev/") + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

int KESTUSBDevEnum(int flags, char **pTable, int size, int *pNeeded)
{
    // A null pTable with size 0 is allowed and only measures.
    if (pNeeded == nullptr || (flags & kAnyClass) == 0 || (size > 0 && pTable == nullptr)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pNeeded = 0;
    kest::disks::File table =
        kest::disks::OpenFile((flags & KEST_USB_DEV_ESATA) ? KEST_SATA_TAB : KEST_USB_TAB);
    if (!table) {
        return 0;
    }
    int count = 0;
    bool tooSmall = false;
    // Entries grow up from the buffer's start, names down from its end.
    char *namesEnd = pTable != nullptr ? reinterpret_cast<char *>(pTable) + size : nullptr;
    int read = kest::disks::ForEachTableName(table.get(), [&](const char *name) {
        if (!Listed(name, flags) || (IsDiskName(name) && !DiskOpens(name))) {
            return true;
        }
        // With 8-byte pointers, "sda" takes 8 + 3 + 1 = 12 bytes.
        int length = static_cast<int>(strlen(name));
        *pNeeded += static_cast<int>(sizeof(char *)) + length + 1;
        // Checked before anything is written, so that pointers and names never overlap. Two names
        // of 12 bytes fill a 24-byte buffer exactly: pointers in bytes 0 to 15, names at 20 and
        // 16.
        if (pTable != nullptr && *pNeeded > size) {
            tooSmall = true;
            return false;
        }
        if (pTable != nullptr) {
            namesEnd -= length + 1;
            memcpy(namesEnd, name, static_cast<size_t>(length) + 1);
            pTable[count] = namesEnd;
        }
        ++count;
        return true;
    });
    if (tooSmall) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        QLIB_LOG(LOG_ERR, "%s:%d not enough memory");
        return -1;
    }
    if (read < 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return count;
}
