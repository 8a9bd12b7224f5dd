#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/statfs.h>
#include <unistd.h>

#include "file_trust.h"
#include "kest_usbcopy.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_owned_file.h"
#include "qlib_proc.h"
#include "unique_fd.h"
#include "usbcopy_keys.h"

namespace {

constexpr int kTimeoutSeconds = 5;

int StoreDestination(const char *key, const char *value)
{
    kest::core::LockHold lock(QLIB_LOCK_KESTINFO, QLIB_LOCK_EXCLUSIVE, kTimeoutSeconds);
    if (!lock.Held()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to lock kestinfo");
        return -1;
    }
    int written = QLIBCFileSetKeyValue(QLIB_INFO_CONF, key, value, QLIB_INFO_PAIR_FORMAT);
    int released = lock.Release();
    return written < 0 || released != 0 ? -1 : 0;
}

// Whether the data of the disk being applied fits into the destination;
// nothing is sent when that cannot be told.
void TellWhetherItFits(const kest::shares::usbcopy::Keys &keys, const std::string &sharePath)
{
    // Only the file root left in /tmp counts; it is read through its
    // descriptor, whatever the name comes to point at meanwhile.
    kest::base::UniqueFd owned(kest::core::OpenSharedRead(KEST_USBCOPY_APPLYING));
    const std::string applying = "/proc/self/fd/" + std::to_string(owned.Get());
    char device[64];
    if (!owned.Valid() ||
        QLIBCFileGetKeyValue(applying.c_str(), keys.device, device, sizeof device, 0) <= 0 ||
        device[0] == '\0') {
        // No disk is being applied: the camera helper finds out what is there.
        QLIBCProcExec("/usr/kest/bin/kestusbcam", "--detect", nullptr, nullptr, nullptr);
        return;
    }
    char source[4096];
    if (QLIBCFileGetKeyValue(applying.c_str(), keys.path, source, sizeof source, 0) <= 0 ||
        source[0] == '\0') {
        return;
    }
    struct statfs destination;
    struct statfs disk;
    if (statfs(sharePath.c_str(), &destination) != 0 || statfs(source, &disk) != 0) {
        return;
    }
    uint64_t room = static_cast<uint64_t>(destination.f_bavail) * destination.f_bsize;
    uint64_t data = (static_cast<uint64_t>(disk.f_blocks) - disk.f_bavail) * disk.f_bsize;
    KESTUsbCopyButtonNotify(room > data ? KEST_USBCOPY_CAN_COPY : KEST_USBCOPY_CANNOT_COPY);
}

}  // namespace

int USBCopySetDestFolder(int kind, const KESTSHARE *pShare)
{
    if (kind == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const kest::shares::usbcopy::Keys *keys = kest::shares::usbcopy::KeysOf(kind);
    if (keys == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *value = pShare != nullptr ? pShare->szName : "";
    std::string sharePath = pShare != nullptr ? pShare->szPath : "";
    if (StoreDestination(keys->destination, value) != 0) {
        return -1;
    }
    if (value[0] == '\0') {
        KESTUsbCopyButtonNotify(KEST_USBCOPY_CANNOT_COPY);
        return 0;
    }
    TellWhetherItFits(*keys, sharePath);
    return 0;
}
