/*
 * Builds the handle that stands for a whole unit. The device ID in the host's info file must
 * belong to one of the two known chip families before the operation table is filled, mostly with
 * functions that pass the call on to the chips in the handle's chain. The handle is then bound to
 * the host and given a first chain member, which is only allocated and cleared here: MakeUnit
 * fills it afterwards with KESTEBoxHandleGet.
 */
#include <cstdlib>
#include <string>

#include "ebox_handle_bind.h"
#include "ebox_info_file.h"
#include "ebox_handles.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxUnitHandleGet(const char *szHostDir, KEST_EBOX_HANDLE *pHandle, unsigned int hostNum)
{
    if (szHostDir == nullptr || pHandle == nullptr) {
        return 0;
    }
    // Cleared before the checks, so a rejected host does not leave the old contents of the handle
    // behind.
    ebox::ClearHandle(pHandle);
    std::string info = ebox::HostInfoPath(szHostDir);
    char deviceId[ebox::kIdSize];
    if (info.empty() ||
        !ebox::FileKey(info.c_str(), ebox::kKeyDeviceId, deviceId, sizeof deviceId) ||
        !(KESTEBox3xxxIsChip(deviceId) || KESTEBox9705IsChip(deviceId))) {
        return 0;
    }
    KEST_EBOX_OPS &ops = pHandle->ops;
    ops.GpioAddrGet = KESTEBoxUnitGpioAddrGet;
    ops.ReadGpio = KESTEBoxUnitReadGpio;
    ops.WriteGpio = KESTEBoxUnitWriteGpio;
    ops.IsPowerOn = KESTEBoxUnitIsPowerOn;
    ops.WhichFanErr = KESTEBoxUnitWhichFanErr;
    ops.FanSpeedGet = KESTEBoxUnitFanSpeedGet;
    ops.UniqueGet = KESTEBoxUnitUniqueGet;
    ops.PowerControl = KESTEBoxUnitPowerControl;
    ops.LedRaidReadyControl = KESTEBoxUnitLedRaidReadyControl;
    ops.LedDiskStatusControl = KESTEBoxUnitLedDiskStatusControl;
    ops.LedDiskStatusAllControl = KESTEBoxUnitLedDiskStatusAllControl;
    ops.FanControl = KESTEBoxUnitFanControl;
    // The unit's own info file is its first chip's.
    ops.VendorIdGet = KESTEBoxVendorIdGet;
    ops.DeviceIdGet = KESTEBoxDeviceIdGet;
    ops.RedundantPowerStatGet = KESTEBoxUnitRedundantPowerStatGet;
    ops.DiskPathGet = KESTEBoxUnitDiskPathGet;
    ops.ErrorProcessGet = KESTEBoxUnitErrorProcessGet;
    // Reads the info file directly instead of walking the chain, so cascaded chips are not asked.
    ops.HasDevice = KESTEBoxHasDevice;
    // For a unit this slot gives the sum over its chips, not the bays of one.
    ops.MaxDiskGet = KESTEBoxUnitDiskCountGet;
    ops.FanCountGet = KESTEBoxUnitFanCountGet;
    ops.Wait = KESTEBoxUnitWait;
    // This one only logs, because locking belongs to the chip handles.
    ops.Signal = KESTEBoxUnitSignal;
    ops.PsuBuzzerMute = KESTEBoxUnitPsuBuzzerMute;
    ops.PowerBtnDisableSet = KESTEBoxUnitPowerBtnDisableSet;
    ops.IsPowerBtnDisabled = KESTEBoxUnitIsPowerBtnDisabled;
    ops.IsSupportPowerBtnDisable = KESTEBoxUnitIsSupportPowerBtnDisable;
    ops.SwitchModeGet = KESTEBoxUnitSwitchModeGet;
    ops.DeepSleepLedCtl = KESTEBoxUnitDeepSleepLedCtl;
    ops.LedDiskLight = KESTEBoxUnitLedDiskLight;
    ebox::HandleBind(pHandle, szHostDir, hostNum);
    auto *first = static_cast<KEST_EBOX_HANDLE *>(malloc(sizeof(KEST_EBOX_HANDLE)));
    if (first == nullptr) {
        return 0;
    }
    ebox::ClearHandle(first);
    // The chain owns this heap handle; KESTEBoxHostInfoFree releases it from pNext on, while the
    // unit handle itself is embedded in its record.
    pHandle->pNext = first;
    return 1;
}
