/*
 * Runs the shared transfer loop in copy mode, passing its own name for the log lines.
 */
#include "image_transfer.h"
#include "updt_flash.h"

int UPDTCopyFile(const char *source, const char *device, uint64_t length, size_t bufferSize)
{
    return kest::updater::TransferImage(kest::updater::Transfer::kCopy, __func__, source, device,
                                        length, bufferSize);
}
