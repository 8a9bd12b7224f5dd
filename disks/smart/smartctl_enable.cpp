/*
 * Switches S.M.A.R.T. on through the command function chosen for the path; for SAS it fails
 * without sending a command.
 */
#include "kest_smart.h"
#include "qlib_log.h"

int KESTSmartctlEnable(const char *szDevicePath, int fd)
{
    KEST_SMART_INTERFACE interface = KESTSmartctlInterfaceGet(szDevicePath);
    if (interface == sas_command_interface) {
        QLIB_LOG(LOG_ERR, "%s:%d sas_command_interface SCSI_MOD_SENSE_CURRENT failed.");
        QLIB_LOG(LOG_ERR, "%s:%d ScsiSmartEnable failed.");
        return -1;
    }
    // No data is transferred, but sat_command_interface rejects a null buffer.
    unsigned char data[KEST_SMART_BLOCK_SIZE] = {};
    if (interface(fd, KEST_SMART_CMD_ENABLE, data) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d AtaSmartEnable failed.");
        return -1;
    }
    return 0;
}
