#ifndef KEST_DISKS_EBOX_H
#define KEST_DISKS_EBOX_H

// Expansion units: external disk enclosures behind SATA port-multiplier
// chips. The kernel shows every chip as a SCSI host directory
// "/sys/class/scsi_host/hostN/" with two attributes: the info file
// kest_pm_info (key=value lines about the chip and its unit) and the GPIO file
// kest_pm_gpio (a window onto the chip's registers, which drive the
// enclosure's LEDs, fans, power, buzzer and buttons).
//
// A chip handle names one chip and carries the operations its family (SiI
// 3726/3826 or Marvell 88SM9705), its role (first chip of its unit or a
// cascaded one) and its unit's model allow. A unit handle has the same shape;
// its operations dispatch to the chip handles chained behind it. Register
// sequences of one chip run under that chip's System V semaphore.
//
// Results are 1 for success and 0 for failure unless stated.

#include <stdint.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"
#include "shared_names.h"

#define KEST_EBOX_PATH_MAX 4096
#define KEST_EBOX_SCSI_HOST_DIR "/sys/class/scsi_host/"
#define KEST_EBOX_INFO_FILE "kest_pm_info"
#define KEST_EBOX_GPIO_FILE "kest_pm_gpio"
// The semaphore of host N has the key KEST_EBOX_SEM_KEY_BASE + N
// (shared_names.h). A Wait waits this long for another process's sequence,
// a power-off pulse of 7 s among them, then fails.
#define KEST_EBOX_SEM_WAIT_SECONDS 30

// The model name a handle reports when it cannot tell its unit's model.
#define KEST_EBOX_UNKNOWN_MODEL "Unknown"

// LED states and power states that callers pass.
#define KEST_EBOX_LED_OFF 3
#define KEST_EBOX_LED_ON 4

typedef struct KEST_EBOX_HANDLE KEST_EBOX_HANDLE;

// The operations in slot order. Every operation takes the handle first; an
// empty slot is an operation the chip does not have.
typedef struct KEST_EBOX_OPS {
    // 0: the address word of a register.
    unsigned int (*GpioAddrGet)(KEST_EBOX_HANDLE *pHandle, unsigned int reg);
    // 1: reserved; filled in no handle. The SiI register write passes its
    // word through it when present.
    unsigned int (*Reserved)(KEST_EBOX_HANDLE *pHandle, unsigned int value);
    // 2, 3: one register read, one word written.
    int (*ReadGpio)(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue);
    int (*WriteGpio)(KEST_EBOX_HANDLE *pHandle, unsigned int word);
    // 4: 1 powered on, 0 off, -1 failure; pValue, when given, is a register
    // value already read (the SiI family uses it).
    int (*IsPowerOn)(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
    // 5: the mask of failed fans (bit i = fan i), or 1 / 0 for the single-fan
    // test; -1 failure. pValue as in slot 4 (the single-fan test uses it).
    int (*WhichFanErr)(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
    // 6: the fan speed code 1, 4, 5 or 6.
    int (*FanSpeedGet)(KEST_EBOX_HANDLE *pHandle);
    // 7: the model name ("Kestrava-QE713"), or "Unknown".
    const char *(*UniqueGet)(KEST_EBOX_HANDLE *pHandle);
    // 8: desired state 1 on, 0 off: 1 switched, 0 not switched.
    int (*PowerControl)(KEST_EBOX_HANDLE *pHandle, int state);
    // 9: mode 0, 1 or 2.
    int (*LedRaidReadyControl)(KEST_EBOX_HANDLE *pHandle, int mode);
    // 10, 11: state KEST_EBOX_LED_ON or KEST_EBOX_LED_OFF, of one disk or all.
    int (*LedDiskStatusControl)(KEST_EBOX_HANDLE *pHandle, int state, int index);
    int (*LedDiskStatusAllControl)(KEST_EBOX_HANDLE *pHandle, int state);
    // 12: speed 1 to 9.
    int (*FanControl)(KEST_EBOX_HANDLE *pHandle, int speed);
    // 13, 14: texts of the info file.
    int (*VendorIdGet)(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    int (*DeviceIdGet)(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    // 15: the number of good supplies (mask bit 0 supply 1, bit 1 supply 2),
    // -1 failure.
    int (*RedundantPowerStatGet)(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask);
    // 16: the comma-separated disk names.
    int (*DiskPathGet)(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    // 17: whether the chip is in its error state.
    int (*ErrorProcessGet)(KEST_EBOX_HANDLE *pHandle, int *pInError);
    // 18: 1 when the chip lists disks, else 0.
    int (*HasDevice)(KEST_EBOX_HANDLE *pHandle);
    // 19, 20: bays and fans, -1.
    int (*MaxDiskGet)(KEST_EBOX_HANDLE *pHandle);
    int (*FanCountGet)(KEST_EBOX_HANDLE *pHandle);
    // 21, 22: take and release the chip's semaphore.
    int (*Wait)(KEST_EBOX_HANDLE *pHandle);
    int (*Signal)(KEST_EBOX_HANDLE *pHandle);
    // 23.
    int (*PsuBuzzerMute)(KEST_EBOX_HANDLE *pHandle);
    // 24: disable (1) or enable (0) the power button; 25: 1 / 0, -1 failure;
    // 26 (unit handles only): 1 / 0, -1 failure.
    int (*PowerBtnDisableSet)(KEST_EBOX_HANDLE *pHandle, int disable);
    int (*IsPowerBtnDisabled)(KEST_EBOX_HANDLE *pHandle);
    int (*IsSupportPowerBtnDisable)(KEST_EBOX_HANDLE *pHandle);
    // 27: 0 or 1, -2 chip in error state, -1 failure.
    int (*SwitchModeGet)(KEST_EBOX_HANDLE *pHandle);
    // 28, 29: on (non-zero) or off.
    int (*DeepSleepLedCtl)(KEST_EBOX_HANDLE *pHandle, int on);
    int (*LedDiskLight)(KEST_EBOX_HANDLE *pHandle, int on);
} KEST_EBOX_OPS;

#define KEST_EBOX_OPS_SLOTS 30

struct KEST_EBOX_HANDLE {
    char szGpioPath[KEST_EBOX_PATH_MAX];  // host directory + "kest_pm_gpio"
    char szInfoPath[KEST_EBOX_PATH_MAX];  // host directory + "kest_pm_info"
    uint32_t hostNum;                     // SCSI host number
    int32_t semId;                        // negative while not obtained
    KEST_EBOX_HANDLE *pNext;              // next chip of the same unit
    KEST_EBOX_OPS ops;
};

// One expansion-unit host, or, after the merge, one unit.
typedef struct KEST_EBOX_HOST_INFO {
    char szVendorId[32];
    char szDeviceId[32];
    char szHostDir[KEST_EBOX_PATH_MAX];  // "/sys/class/scsi_host/hostN/"
    uint32_t hostNum;
    int32_t unitSeq;  // the unit's number from 1; 0 when unnumbered
    int32_t deepSleepSupport;
    PQLIBSZLIST pDiskList;    // "/dev/" names, first chip's disks first (owned)
    KEST_EBOX_HANDLE handle;  // chip handle of a host; unit handle of a unit
    struct KEST_EBOX_HOST_INFO *pNext;
} KEST_EBOX_HOST_INFO;

#ifdef __cplusplus
static_assert(sizeof(KEST_EBOX_OPS) == KEST_EBOX_OPS_SLOTS * sizeof(void (*)(void)),
              "30 operation slots, nothing between them");
static_assert(__builtin_offsetof(KEST_EBOX_HANDLE, szInfoPath) == 4096 &&
                  __builtin_offsetof(KEST_EBOX_HANDLE, hostNum) == 8192 &&
                  __builtin_offsetof(KEST_EBOX_HANDLE, semId) == 8196 &&
                  __builtin_offsetof(KEST_EBOX_HANDLE, pNext) == 8200,
              "handle fields in their order");
static_assert(__builtin_offsetof(KEST_EBOX_HOST_INFO, szDeviceId) == 32 &&
                  __builtin_offsetof(KEST_EBOX_HOST_INFO, szHostDir) == 64 &&
                  __builtin_offsetof(KEST_EBOX_HOST_INFO, hostNum) == 4160 &&
                  __builtin_offsetof(KEST_EBOX_HOST_INFO, unitSeq) == 4164 &&
                  __builtin_offsetof(KEST_EBOX_HOST_INFO, deepSleepSupport) == 4168,
              "host record fields in their order");
#endif

QLIB_BEGIN_DECLS

// ---- Host records and units ----

// Lists the SCSI hosts that carry expansion-unit chips and merges them into
// unit records: the number of units, or -1 (no list pointer, the host
// directory cannot be scanned). *list is output only; the caller frees it with
// KESTEBoxHostInfoFree, also when the result is 0 (it then holds the host
// records, if any).
int KESTEBoxHostInfoEnum(KEST_EBOX_HOST_INFO **ppList);
// Frees every record with its disk list and the chip handles chained behind
// its embedded handle. Null is allowed.
void KESTEBoxHostInfoFree(KEST_EBOX_HOST_INFO *pList);
// A new list of unit records made of a host list (which stays the caller's),
// or null.
KEST_EBOX_HOST_INFO *KESTEBoxHostInfoMerge(KEST_EBOX_HOST_INFO *pHostList);
// The keys EMID and Unique of the handle's info file (cbBuf at least 32).
int KESTEBoxHostInfoDeviceEmidGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int KESTEBoxHostInfoDeviceUniqueGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
// The record handle's IsPowerOn without a pre-read value (1, 0, -1); 0 for
// null.
int KESTEBoxHostInfoIsPowerOn(KEST_EBOX_HOST_INFO *pInfo);
// The disk's 0-based position in its unit's disk list, with the unit's name
// ("QE713-2") in szBuf; -1 when no unit holds it, expansion units are not
// supported or an argument is missing.
int KESTEBoxUnitNameGetByDisk(const char *szDisk, char *szBuf, int cbBuf);

// ---- Handles ----

// Builds a chip handle, or a unit handle with an empty first chip handle
// chained behind it, into the caller's record: 1 built, 0 not.
int KESTEBoxHandleGet(const char *szHostDir, KEST_EBOX_HANDLE *pHandle, unsigned int hostNum);
int KESTEBoxUnitHandleGet(const char *szHostDir, KEST_EBOX_HANDLE *pHandle, unsigned int hostNum);
// Frees a heap handle and every handle chained behind it.
void KESTEBoxHandleFree(KEST_EBOX_HANDLE *pHandle);

// One register read and one word written through the handle's ReadGpio and
// WriteGpio, between its Wait and Signal when lock is non-zero.
int KESTEBoxGpioInfoGet(unsigned int reg, KEST_EBOX_HANDLE *pHandle, unsigned int *pValue,
                        int lock);
int KESTEBoxGpioInfoSet(KEST_EBOX_HANDLE *pHandle, unsigned int word, int lock);
// Writes a word as "0x%x" into a GPIO file.
int KESTEBoxGpioFileWrite(const char *szPath, unsigned int value);

// The per-host semaphore, shared by both families: root's own set at the
// host's key; Wait and Signal judge the handle's set before each use and
// obtain root's again when it is not.
int KESTEBox3xxxSemGet(KEST_EBOX_HANDLE *pHandle, int *pSemId);
int KESTEBox3xxxWait(KEST_EBOX_HANDLE *pHandle);
int KESTEBox3xxxSignal(KEST_EBOX_HANDLE *pHandle);

// Family-independent operations (slots 13, 14, 16, 17, 18, 19, 20).
int KESTEBoxVendorIdGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int KESTEBoxDeviceIdGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int KESTEBoxDiskPathGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int KESTEBoxHostInfoErrorProcessGet(KEST_EBOX_HANDLE *pHandle, int *pInError);
int KESTEBoxHasDevice(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxMaxDiskGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxFanCountGet(KEST_EBOX_HANDLE *pHandle);

// ---- Unit operations: one per slot, dispatching to the unit's chips ----

unsigned int KESTEBoxUnitGpioAddrGet(KEST_EBOX_HANDLE *pHandle, unsigned int reg);
int KESTEBoxUnitReadGpio(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue);
int KESTEBoxUnitWriteGpio(KEST_EBOX_HANDLE *pHandle, unsigned int word);
int KESTEBoxUnitIsPowerOn(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBoxUnitWhichFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBoxUnitFanSpeedGet(KEST_EBOX_HANDLE *pHandle);
const char *KESTEBoxUnitUniqueGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitPowerControl(KEST_EBOX_HANDLE *pHandle, int state);
int KESTEBoxUnitLedRaidReadyControl(KEST_EBOX_HANDLE *pHandle, int mode);
int KESTEBoxUnitLedDiskStatusControl(KEST_EBOX_HANDLE *pHandle, int state, int index);
int KESTEBoxUnitLedDiskStatusAllControl(KEST_EBOX_HANDLE *pHandle, int state);
int KESTEBoxUnitFanControl(KEST_EBOX_HANDLE *pHandle, int speed);
int KESTEBoxUnitRedundantPowerStatGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask);
int KESTEBoxUnitDiskPathGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int KESTEBoxUnitErrorProcessGet(KEST_EBOX_HANDLE *pHandle, int *pInError);
int KESTEBoxUnitDiskCountGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitFanCountGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitWait(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitSignal(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitPsuBuzzerMute(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitPowerBtnDisableSet(KEST_EBOX_HANDLE *pHandle, int disable);
int KESTEBoxUnitIsPowerBtnDisabled(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitIsSupportPowerBtnDisable(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitSwitchModeGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBoxUnitDeepSleepLedCtl(KEST_EBOX_HANDLE *pHandle, int on);
int KESTEBoxUnitLedDiskLight(KEST_EBOX_HANDLE *pHandle, int on);

// ---- SiI 3726/3826 chips ----

// 1 when a device id names the family ("3726" or "3826").
int KESTEBox3xxxIsChip(const char *szDeviceId);
// The present control word, rebuilt from the input registers (the caller
// holds the semaphore).
int KESTEBox3xxxAllInputInfoGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pWord);
unsigned int KESTEBox3xxxGpioAddrGet(KEST_EBOX_HANDLE *pHandle, unsigned int reg);
int KESTEBox3xxxReadGpio(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue);
int KESTEBox3xxxWriteGpio(KEST_EBOX_HANDLE *pHandle, unsigned int word);
int KESTEBox3xxxIsPowerOn(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBox3xxxWhichFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBox3xxxSingleFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBox3xxxFanSpeedGet(KEST_EBOX_HANDLE *pHandle);
const char *KESTEBox3xxxUniqueGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBox3xxxPowerControl(KEST_EBOX_HANDLE *pHandle, int state);
int KESTEBox3xxxLedRaidReadyControl(KEST_EBOX_HANDLE *pHandle, int mode);
int KESTEBox3xxxLedDiskStatusControl(KEST_EBOX_HANDLE *pHandle, int state, int index);
int KESTEBox3xxxLedDiskStatusAllControl(KEST_EBOX_HANDLE *pHandle, int state);
int KESTEBox3xxxFanControl(KEST_EBOX_HANDLE *pHandle, int speed);
int KESTEBox3xxxRedandantPowerStatGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask);
int KESTEBox3xxxPsuBuzzerMute(KEST_EBOX_HANDLE *pHandle);
int KESTEBox3826PowerBtnDisableSet(KEST_EBOX_HANDLE *pHandle, int disable);
int KESTEBox3826IsPowerBtnDisabled(KEST_EBOX_HANDLE *pHandle);
int KESTEBox3826SwitchModeGet(KEST_EBOX_HANDLE *pHandle);

// ---- Marvell 88SM9705 chips ----

// 1 when a device id names the family ("9705").
int KESTEBox9705IsChip(const char *szDeviceId);
// The address word of registers 16 to 30; 255 for any other register.
unsigned int KESTEBox9705GpioAddrGet(KEST_EBOX_HANDLE *pHandle, unsigned int reg);
int KESTEBox9705ReadGpio(KEST_EBOX_HANDLE *pHandle, unsigned int reg, unsigned int *pValue);
// word: the address word ORed with the data.
int KESTEBox9705WriteGpio(KEST_EBOX_HANDLE *pHandle, unsigned int word);
int KESTEBox9705IsPowerOn(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBox9705WhichFanErr(KEST_EBOX_HANDLE *pHandle, const unsigned int *pValue);
int KESTEBox9705FanSpeedGet(KEST_EBOX_HANDLE *pHandle);
const char *KESTEBox9705UniqueGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBox9705PowerControl(KEST_EBOX_HANDLE *pHandle, int state);
int KESTEBox9705LedRaidReadyControl(KEST_EBOX_HANDLE *pHandle, int mode);
int KESTEBox9705LedDiskStatusControl(KEST_EBOX_HANDLE *pHandle, int state, int index);
int KESTEBox9705LedDiskStatusAllControl(KEST_EBOX_HANDLE *pHandle, int state);
int KESTEBox9705FanControl(KEST_EBOX_HANDLE *pHandle, int speed);
int KESTEBox9705RedandantPowerStatGet(KEST_EBOX_HANDLE *pHandle, unsigned int *pMask);
int KESTEBox9705PsuBuzzerMute(KEST_EBOX_HANDLE *pHandle);
int KESTEBox9705PowerBtnDisableSet(KEST_EBOX_HANDLE *pHandle, int disable);
int KESTEBox9705IsPowerBtnDisabled(KEST_EBOX_HANDLE *pHandle);
int KESTEBox9705SwitchModeGet(KEST_EBOX_HANDLE *pHandle);
int KESTEBox9705DeepSleepLedCtl(KEST_EBOX_HANDLE *pHandle, int on);
int KESTEBox9705LedDiskLight(KEST_EBOX_HANDLE *pHandle, int on);

QLIB_END_DECLS

#endif
