#ifndef KEST_DISKS_EBOX_INFO_FILE_H
#define KEST_DISKS_EBOX_INFO_FILE_H

// The expansion units' info files: their keys, how their values are read
// and the lists they hold.

#include <cstring>

#include "kest_ebox.h"
#include "qlib_file.h"
#include "qlib_str.h"

namespace kest::disks::ebox {

// Keys of the info file.
constexpr const char *kKeyDeviceId = "deviceid";
constexpr const char *kKeyEmid = "EMID";
constexpr const char *kKeyUnique = "Unique";
constexpr const char *kKeyVendorId = "vendorid";
constexpr const char *kKeyDiskList = "kest_device_list";
constexpr const char *kKeyErrorHandle = "error_handle";
constexpr const char *kKeyDeepSleep = "deepsleep_support";
constexpr const char *kKeyPortNo = "port_no";
constexpr const char *kKeySataHost = "sata_host";
// The key of a register value in the GPIO file.
constexpr const char *kKeyGpio = "gpio";

// The sizes the values are read into.
constexpr int kIdSize = 32;
constexpr int kDiskListSize = 128;

// The prefix of the model names UniqueGet reports.
constexpr const char *kModelPrefix = "Kestrava-";

// A key of a settings-style file into szBuf: true when it is present (a
// positive length) and fits.
inline bool FileKey(const char *szFile, const char *szKey, char *szBuf, int cbBuf)
{
    return QLIBCFileGetKeyValue(szFile, szKey, szBuf, cbBuf, 0) > 0;
}

// A key of the handle's info file.
inline bool InfoKey(const KEST_EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf)
{
    return FileKey(pHandle->szInfoPath, szKey, szBuf, cbBuf);
}

// Pushes the non-empty entries of a comma-separated text onto a list: true, or
// false when the list cannot grow.
inline bool PushEntries(PQLIBSZLIST *ppList, const char *szText)
{
    return QLIBCStrTok(szText, ",", ppList) >= 0;
}

}  // namespace kest::disks::ebox

#endif
