#ifndef KEST_UPDATER_IMAGE_TRANSFER_H
#define KEST_UPDATER_IMAGE_TRANSFER_H

#include <cstddef>
#include <cstdint>

namespace kest::updater {

// Copy or verify, counted into the write progress; or compare, not counted
// (the rollback checks what it wrote).
enum class Transfer { kCopy, kVerify, kCompare };

// The loop of UPDTCopyFile and UPDTVerifyFile: reads the source to its end,
// writing each chunk to the device or comparing it with the device. `function`
// names the caller in the log lines.
int TransferImage(Transfer mode, const char *function, const char *source, const char *device,
                  uint64_t length, size_t bufferSize);

}  // namespace kest::updater

#endif
