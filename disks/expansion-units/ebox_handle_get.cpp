// Expansion-unit handles: which chip operations a unit's chips get, by chip family,
// role and model.

#include <cstdint>
#include <string>

#include "ebox_handle_bind.h"
#include "ebox_info_file.h"
#include "ebox_handles.h"
#include "kest_bios.h"

namespace ebox = kest::disks::ebox;

namespace {

// Every slot by number and name.
// clang-format off
#define KEST_EBOX_SLOTS(X)                                                                    \
    X(0, GpioAddrGet) X(1, Reserved) X(2, ReadGpio) X(3, WriteGpio) X(4, IsPowerOn)           \
    X(5, WhichFanErr) X(6, FanSpeedGet) X(7, UniqueGet) X(8, PowerControl)                    \
    X(9, LedRaidReadyControl) X(10, LedDiskStatusControl) X(11, LedDiskStatusAllControl)      \
    X(12, FanControl) X(13, VendorIdGet) X(14, DeviceIdGet) X(15, RedundantPowerStatGet)      \
    X(16, DiskPathGet) X(17, ErrorProcessGet) X(18, HasDevice) X(19, MaxDiskGet)              \
    X(20, FanCountGet) X(21, Wait) X(22, Signal) X(23, PsuBuzzerMute)                         \
    X(24, PowerBtnDisableSet) X(25, IsPowerBtnDisabled) X(26, IsSupportPowerBtnDisable)       \
    X(27, SwitchModeGet) X(28, DeepSleepLedCtl) X(29, LedDiskLight)
// clang-format on

// The slot numbers by name.
enum EboxSlot : int {
// Expands the slot list into kSlotGpioAddrGet = 0 up to kSlotLedDiskLight = 29, so that masks and
// copying share one numbering.
#define KEST_EBOX_SLOT_NUMBER(n, name) kSlot##name = (n),
    KEST_EBOX_SLOTS(KEST_EBOX_SLOT_NUMBER)
#undef KEST_EBOX_SLOT_NUMBER
};

// Copies the operations whose bit is set in slots. The others keep what the target held, so the
// target has to be cleared beforehand. Slot numbers must stay below 32 to fit the mask.
void CopySlots(KEST_EBOX_OPS &to, const KEST_EBOX_OPS &from, uint32_t slots)
{
// The slot name is used as the member name, so each entry of the list must match a member of
// KEST_EBOX_OPS.
#define KEST_EBOX_COPY_SLOT(n, name)  \
    if ((slots & (1u << (n))) != 0) { \
        to.name = from.name;          \
    }
    KEST_EBOX_SLOTS(KEST_EBOX_COPY_SLOT)
#undef KEST_EBOX_COPY_SLOT
}

// Turns slot numbers into a mask with one bit per slot: {4, 8} gives 0x110. Duplicates do no harm,
// since the bits are ORed.
constexpr uint32_t Slots(std::initializer_list<int> numbers)
{
    uint32_t mask = 0;
    for (int n : numbers) {
        mask |= 1u << n;
    }
    return mask;
}

// What every chip handle with operations has.
constexpr uint32_t kBase =
    Slots({kSlotGpioAddrGet, kSlotReadGpio, kSlotWriteGpio, kSlotIsPowerOn, kSlotUniqueGet,
           kSlotLedDiskStatusControl, kSlotLedDiskStatusAllControl, kSlotVendorIdGet,
           kSlotDeviceIdGet, kSlotDiskPathGet, kSlotErrorProcessGet, kSlotHasDevice,
           kSlotMaxDiskGet, kSlotWait, kSlotSignal});
// The fan, power and RAID-LED operations of a first chip.
constexpr uint32_t kFirst = Slots({kSlotWhichFanErr, kSlotFanSpeedGet, kSlotPowerControl,
                                   kSlotLedRaidReadyControl, kSlotFanControl, kSlotFanCountGet});
// Slots 15 and 23, the mask 0x808000.
constexpr uint32_t kSupplies = Slots({kSlotRedundantPowerStatGet, kSlotPsuBuzzerMute});
constexpr uint32_t kPowerButton =
    Slots({kSlotPowerBtnDisableSet, kSlotIsPowerBtnDisabled, kSlotSwitchModeGet});
constexpr uint32_t kDiskLight = Slots({kSlotLedDiskLight});
constexpr uint32_t kSleepLed = Slots({kSlotDeepSleepLedCtl});

// Decides whether SiIOps or MarvellOps supplies the functions.
enum class Family { SiI, Marvell };
// Picks the WhichFanErr function of SiI handles; MarvellOps takes no such choice, so the value has
// no effect in Marvell rows.
enum class FanTest { Sampler, SingleFan };

// One column of the fill tables: a family, a role and the models it names
// (none: every model no other column of the family and role names).
struct FillRow {
    Family family;
    // True for rows that apply to a chip whose Emid is "0".
    bool first;
    // Entries left out are null, and a null first entry marks the row as the fallback.
    const char *models[3];
    // With 0 the handle is still bound to its host but gets no operations.
    uint32_t slots;
    FanTest fanTest;
};

// Each pair of family and role must keep one row without models, because FindRow dereferences that
// fallback unchecked. A model should be named once per pair, as the first match wins.
constexpr FillRow kFillRows[] = {
    {Family::SiI,
     true,
     {"QR1811", "QR1811rp", "QE1811"},
     kBase | kFirst | kSupplies,
     FanTest::Sampler},
    {Family::SiI, true, {"QE713"}, kBase | kFirst | kPowerButton, FanTest::Sampler},
    {Family::SiI, true, {"QE313"}, kBase | kFirst | kPowerButton, FanTest::SingleFan},
    {Family::SiI, true, {}, kBase | kFirst, FanTest::SingleFan},
    {Family::SiI, false, {"QR1811", "QR1811rp", "QE1811"}, kBase, FanTest::Sampler},
    {Family::SiI, false, {}, 0, FanTest::Sampler},
    {Family::Marvell,
     true,
     {"QR1814", "QR1814rp"},
     kBase | kFirst | kPowerButton | kSupplies | kSleepLed | kDiskLight,
     FanTest::Sampler},
    {Family::Marvell,
     true,
     {},
     kBase | kFirst | kPowerButton | kSleepLed | kDiskLight,
     FanTest::Sampler},
    {Family::Marvell, false, {"QR1814", "QR1814rp"}, kBase | kDiskLight, FanTest::Sampler},
    {Family::Marvell, false, {}, 0, FanTest::Sampler},
};

// Finds the row for a chip: a named model wins over the fallback wherever the two stand in the
// table. A first SiI chip with "QE313" gets the single-fan row with the power button, while a
// first Marvell chip with "QR713" is named nowhere and gets the fallback.
const FillRow &FindRow(Family family, bool first, const char *szUnique)
{
    const FillRow *others = nullptr;
    for (const FillRow &row : kFillRows) {
        if (row.family != family || row.first != first) {
            continue;
        }
        if (row.models[0] == nullptr) {
            // Only remembered here, since a later row may still name the model.
            others = &row;
        }
        for (const char *model : row.models) {
            if (model != nullptr && strcmp(model, szUnique) == 0) {
                return row;
            }
        }
    }
    return *others;
}

// Sets the operations that both families share; the family functions add their own afterwards.
void FillCommon(KEST_EBOX_OPS &ops)
{
    ops.VendorIdGet = KESTEBoxVendorIdGet;
    ops.DeviceIdGet = KESTEBoxDeviceIdGet;
    ops.DiskPathGet = KESTEBoxDiskPathGet;
    ops.ErrorProcessGet = KESTEBoxHostInfoErrorProcessGet;
    ops.HasDevice = KESTEBoxHasDevice;
    ops.MaxDiskGet = KESTEBoxMaxDiskGet;
    ops.FanCountGet = KESTEBoxFanCountGet;
    ops.Wait = KESTEBox3xxxWait;
    ops.Signal = KESTEBox3xxxSignal;
}

// Builds the full SiI set whatever the model. The row's mask then decides what reaches the handle:
// the power button functions, for example, are copied only for "QE713" and "QE313".
// DeepSleepLedCtl and LedDiskLight stay null, and no SiI row selects them.
KEST_EBOX_OPS SiIOps(FanTest fanTest)
{
    KEST_EBOX_OPS ops{};
    FillCommon(ops);
    ops.GpioAddrGet = KESTEBox3xxxGpioAddrGet;
    ops.ReadGpio = KESTEBox3xxxReadGpio;
    ops.WriteGpio = KESTEBox3xxxWriteGpio;
    ops.IsPowerOn = KESTEBox3xxxIsPowerOn;
    ops.WhichFanErr =
        fanTest == FanTest::Sampler ? KESTEBox3xxxWhichFanErr : KESTEBox3xxxSingleFanErr;
    ops.FanSpeedGet = KESTEBox3xxxFanSpeedGet;
    ops.UniqueGet = KESTEBox3xxxUniqueGet;
    ops.PowerControl = KESTEBox3xxxPowerControl;
    ops.LedRaidReadyControl = KESTEBox3xxxLedRaidReadyControl;
    ops.LedDiskStatusControl = KESTEBox3xxxLedDiskStatusControl;
    ops.LedDiskStatusAllControl = KESTEBox3xxxLedDiskStatusAllControl;
    ops.FanControl = KESTEBox3xxxFanControl;
    ops.RedundantPowerStatGet = KESTEBox3xxxRedandantPowerStatGet;
    ops.PsuBuzzerMute = KESTEBox3xxxPsuBuzzerMute;
    ops.PowerBtnDisableSet = KESTEBox3826PowerBtnDisableSet;
    ops.IsPowerBtnDisabled = KESTEBox3826IsPowerBtnDisabled;
    ops.SwitchModeGet = KESTEBox3826SwitchModeGet;
    return ops;
}

// Builds the full Marvell set. The supply functions reach only the first chips of "QR1814" and
// "QR1814rp", through kSupplies in their row.
KEST_EBOX_OPS MarvellOps()
{
    KEST_EBOX_OPS ops{};
    FillCommon(ops);
    ops.GpioAddrGet = KESTEBox9705GpioAddrGet;
    ops.ReadGpio = KESTEBox9705ReadGpio;
    ops.WriteGpio = KESTEBox9705WriteGpio;
    ops.IsPowerOn = KESTEBox9705IsPowerOn;
    ops.WhichFanErr = KESTEBox9705WhichFanErr;
    ops.FanSpeedGet = KESTEBox9705FanSpeedGet;
    ops.UniqueGet = KESTEBox9705UniqueGet;
    ops.PowerControl = KESTEBox9705PowerControl;
    ops.LedRaidReadyControl = KESTEBox9705LedRaidReadyControl;
    ops.LedDiskStatusControl = KESTEBox9705LedDiskStatusControl;
    ops.LedDiskStatusAllControl = KESTEBox9705LedDiskStatusAllControl;
    ops.FanControl = KESTEBox9705FanControl;
    ops.RedundantPowerStatGet = KESTEBox9705RedandantPowerStatGet;
    ops.PsuBuzzerMute = KESTEBox9705PsuBuzzerMute;
    ops.PowerBtnDisableSet = KESTEBox9705PowerBtnDisableSet;
    ops.IsPowerBtnDisabled = KESTEBox9705IsPowerBtnDisabled;
    ops.SwitchModeGet = KESTEBox9705SwitchModeGet;
    ops.DeepSleepLedCtl = KESTEBox9705DeepSleepLedCtl;
    ops.LedDiskLight = KESTEBox9705LedDiskLight;
    return ops;
}

}  // namespace

// Fills a handle for the chip behind szHostDir: the info file gives device id, Emid and Unique,
// these select a row, and the row's operations are copied before the paths and semaphore are
// bound. Returns 1 on success and 0 otherwise.
int KESTEBoxHandleGet(const char *szHostDir, KEST_EBOX_HANDLE *pHandle, unsigned int hostNum)
{
    if (szHostDir == nullptr || pHandle == nullptr || !KESTEBoxIsSupported()) {
        return 0;
    }
    std::string info = ebox::HostInfoPath(szHostDir);
    // Only a chip that serves disks is an expansion-unit chip.
    if (info.empty() ||
        QLIBCFileGetKeyValue(info.c_str(), ebox::kKeyDiskList, nullptr, 0, 0) <= 1) {
        return 0;
    }
    // The exits above leave the handle untouched; from here on its old content is gone, pNext
    // included, so a chain has to be linked after this call. CopySlots relies on the cleared
    // operations.
    ebox::ClearHandle(pHandle);
    char deviceId[ebox::kIdSize];
    char emid[ebox::kIdSize];
    char unique[ebox::kIdSize];
    // All three keys are required; if one cannot be read, the handle stays cleared, without
    // operations or paths.
    if (!ebox::FileKey(info.c_str(), ebox::kKeyDeviceId, deviceId, sizeof deviceId) ||
        !ebox::FileKey(info.c_str(), ebox::kKeyEmid, emid, sizeof emid) ||
        !ebox::FileKey(info.c_str(), ebox::kKeyUnique, unique, sizeof unique)) {
        return 0;
    }
    Family family;
    // The SiI test comes first, so it would win for an id that both tests accept.
    if (KESTEBox3xxxIsChip(deviceId)) {
        family = Family::SiI;
    } else if (KESTEBox9705IsChip(deviceId)) {
        family = Family::Marvell;
    } else {
        return 0;
    }
    // The Emid is compared as text, so only exactly "0" makes a first chip.
    const FillRow &row = FindRow(family, strcmp(emid, "0") == 0, unique);
    CopySlots(pHandle->ops, family == Family::SiI ? SiIOps(row.fanTest) : MarvellOps(), row.slots);
    // A semaphore that could not be obtained still gives 1 here, because HandleBind fails only on
    // paths that are too long.
    return ebox::HandleBind(pHandle, szHostDir, hostNum) ? 1 : 0;
}
