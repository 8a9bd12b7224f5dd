/*
 * Chooses the command function by interface kind; the path matters only in the default case, where
 * it decides between the Marvell and ATA functions.
 */
#include "kest_disk.h"
#include "kest_smart.h"

KEST_SMART_INTERFACE KESTSmartctlInterfaceGet(const char *szDevicePath)
{
    switch (KESTDiskInterfaceKindGet()) {
    case KEST_DISK_INTERFACE_SAT:
        return sat_command_interface;
    case KEST_DISK_INTERFACE_SAS:
        return sas_command_interface;
    default:
        return KESTDiskIsMvSocDriver(szDevicePath) == 1 ? marvell_command_interface
                                                        : ata_command_interface;
    }
}
