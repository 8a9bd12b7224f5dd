/*
 * Fetches a disk's identify block and extracts its serial number and firmware text, trimmed.
 * S.M.A.R.T. is enabled first and a failure there ends the call, so SAS disks, which
 * KESTSmartctlEnable refuses, do not reach the identify step. Both output buffers stay untouched
 * until a block has been accepted.
 */
#include "kest_smart.h"
#include "qlib_log.h"
#include "smart_commands.h"
#include "smart_device.h"

int SmartFirmAndSerialRead(const char *szDevicePath, char *szFirm, size_t cbFirm, char *szSerial,
                           size_t cbSerial)
{
    // The extra byte is for the terminator that KESTSmartctlIdentifyStringGet writes.
    if (szDevicePath == nullptr || szFirm == nullptr || szSerial == nullptr ||
        cbFirm < KEST_IDENTIFY_FIRMWARE_LENGTH + 1 || cbSerial < KEST_IDENTIFY_SERIAL_LENGTH + 1) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) bad parameter");
        return -1;
    }
    kest::disks::SmartDevice disk(szDevicePath);
    if (!disk.IsOpen()) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) open device %s fail", szDevicePath);
        return -1;
    }
    if (KESTSmartctlEnable(szDevicePath, disk.Fd()) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) enable smart %s fail", szDevicePath);
        return -1;
    }
    KEST_SMART_INTERFACE interface = KESTSmartctlInterfaceGet(szDevicePath);
    unsigned char identify[KEST_SMART_BLOCK_SIZE] = {};
    // The packet form is tried only when the plain identify fails, as it does on ATAPI devices;
    // both fill the same buffer.
    bool read = interface(disk.Fd(), KEST_SMART_CMD_IDENTIFY, identify) == 0 ||
                interface(disk.Fd(), KEST_SMART_CMD_IDENTIFY_PACKET, identify) == 0;
    // Only a block that carries the signature carries a checksum.
    if (read && identify[KEST_IDENTIFY_SIGNATURE_OFFSET] == KEST_IDENTIFY_SIGNATURE &&
        !kest::disks::BlockSumIsZero(identify)) {
        QLIBCLog(LOG_ERR, "Read identify failed\n");
        read = false;
    }
    if (!read) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) AtaSmartFirmAndSerialRead fail");
        return -1;
    }
    KESTSmartctlIdentifyStringGet(szSerial, identify + KEST_IDENTIFY_SERIAL_OFFSET,
                                  KEST_IDENTIFY_SERIAL_LENGTH);
    KESTSmartctlIdentifyStringGet(szFirm, identify + KEST_IDENTIFY_FIRMWARE_OFFSET,
                                  KEST_IDENTIFY_FIRMWARE_LENGTH);
    return 0;
}
