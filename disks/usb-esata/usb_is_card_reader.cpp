#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

#include "disk_name.h"
#include "kest_usb.h"
#include "line_reader.h"
#include "qlib_log.h"

namespace {

// The first line of the hot-plug handling's card-reader file: the sysfs
// path (without "/sys") of the reader's device; empty when unknown.
std::string CardReaderPrefix()
{
    kest::disks::File file = kest::disks::OpenFile(KEST_CARD_READER_TAB);
    if (!file) {
        return "";
    }
    kest::base::LineReader lines(file.get());
    std::string_view line;
    // Up to a NUL, as the line's C string.
    return lines.Next(&line) ? std::string(line.data()) : std::string();
}

}  // namespace

int KESTUSBIsCardReader(const char *szName)
{
    if (!kest::disks::BareNameChecked(szName, kest::core::kPathComponentMax, KEST_CHECK_SITE) ||
        !kest::disks::IsPlainName(szName)) {
        return 0;
    }
    std::string device = std::string("/sys/block/") + szName + "/device";
    std::string flag = device + "/kest_cardreader";
    if (access(flag.c_str(), F_OK) == 0) {
        kest::disks::File file = kest::disks::OpenFile(flag);
        if (!file) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s: %s", flag.c_str(), strerror(errno));
            return 0;
        }
        return fgetc(file.get()) == '1' ? 1 : 0;
    }
    std::string prefix = CardReaderPrefix();
    if (prefix.empty()) {
        return 0;
    }
    char real[PATH_MAX];
    if (realpath(device.c_str(), real) == nullptr || strlen(real) < 4) {
        return 0;
    }
    return strncmp(real + 4, prefix.c_str(), prefix.size()) == 0 ? 1 : 0;
}
