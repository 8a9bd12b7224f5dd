#include <cstdlib>
#include <memory>

#include "ebox_info_file.h"
#include "ebox_handles.h"
#include "qlib_log.h"

namespace ebox = kest::disks::ebox;

namespace {

using SzList = std::unique_ptr<QLIBSZLIST, void (*)(PQLIBSZLIST)>;

// The key of a handle's info file as a number; false when it cannot be read.
bool EmidNumber(KEST_EBOX_HOST_INFO *pRecord, long *pNumber)
{
    char emid[ebox::kIdSize];
    if (!ebox::InfoKey(&pRecord->handle, ebox::kKeyEmid, emid, sizeof emid)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get EMID of %s", pRecord->szHostDir);
        return false;
    }
    *pNumber = strtol(emid, nullptr, 10);
    return true;
}

// The number of a unit: the position (from 1) of the first sequence entry
// that the unit's first disk name, without "/dev/", begins with; 0 when none
// does. An empty entry names no unit.
int UnitNumber(const QLIBSZLIST *pSequence, const char *szFirstDisk)
{
    const char *name = strlen(szFirstDisk) >= 5 ? szFirstDisk + 5 : "";
    for (int i = 0; i < QLIBCSzListCount(pSequence); ++i) {
        const char *entry = QLIBCSzListItem(pSequence, i);
        if (entry[0] != '\0' && strncmp(name, entry, strlen(entry)) == 0) {
            return i + 1;
        }
    }
    return 0;
}

// A first chip becomes a unit: a unit handle with the chip's handle first in
// its chain, the chip's disks and the unit's number.
bool MakeUnit(KEST_EBOX_HOST_INFO *pUnit, const QLIBSZLIST *pSequence)
{
    if (!KESTEBoxUnitHandleGet(pUnit->szHostDir, &pUnit->handle, pUnit->hostNum) ||
        !KESTEBoxHandleGet(pUnit->szHostDir, pUnit->handle.pNext, pUnit->hostNum)) {
        return false;
    }
    char disks[ebox::kDiskListSize];
    pUnit->pDiskList = QLIBCSzListAlloc(512);
    if (pUnit->pDiskList == nullptr || !KESTEBoxDiskPathGet(&pUnit->handle, disks, sizeof disks) ||
        !ebox::PushEntries(&pUnit->pDiskList, disks)) {
        return false;
    }
    if (pSequence == nullptr) {
        pUnit->unitSeq = 1;
        return true;
    }
    const char *first = QLIBCSzListItem(pUnit->pDiskList, 0);
    if (first == nullptr) {
        return false;
    }
    pUnit->unitSeq = UnitNumber(pSequence, first);
    return true;
}

// A cascaded chip waits in a list ordered by its position in its unit.
bool InsertCascaded(KEST_EBOX_HOST_INFO *pChip, KEST_EBOX_HOST_INFO **ppCascade)
{
    long number = 0;
    if (!KESTEBoxHandleGet(pChip->szHostDir, &pChip->handle, pChip->hostNum) ||
        !EmidNumber(pChip, &number)) {
        return false;
    }
    KEST_EBOX_HOST_INFO **position = ppCascade;
    for (long other = 0; *position != nullptr; position = &(*position)->pNext) {
        if (!EmidNumber(*position, &other)) {
            return false;
        }
        if (other > number) {
            break;
        }
    }
    pChip->pNext = *position;
    *position = pChip;
    return true;
}

// The first unit whose first chip has the same value of the key.
KEST_EBOX_HOST_INFO *UnitWith(KEST_EBOX_HOST_INFO *pUnits, const char *szKey, const char *szValue)
{
    for (KEST_EBOX_HOST_INFO *unit = pUnits; unit != nullptr; unit = unit->pNext) {
        char value[ebox::kIdSize];
        KEST_EBOX_HANDLE *first = ebox::FirstChip(&unit->handle);
        if (first != nullptr && ebox::InfoKey(first, szKey, value, sizeof value) &&
            strcmp(value, szValue) == 0) {
            return unit;
        }
    }
    return nullptr;
}

// The chip's disks join the unit's list and the chip the end of its chain.
bool Attach(KEST_EBOX_HOST_INFO *pUnit, KEST_EBOX_HANDLE *pChip)
{
    char disks[ebox::kDiskListSize];
    if (pUnit == nullptr || !ebox::InfoKey(pChip, ebox::kKeyDiskList, disks, sizeof disks) ||
        !ebox::PushEntries(&pUnit->pDiskList, disks)) {
        return false;
    }
    KEST_EBOX_HANDLE **end = &pUnit->handle.pNext;
    while (*end != nullptr) {
        end = &(*end)->pNext;
    }
    *end = pChip;
    return true;
}

// Attaches a cascaded chip to the unit on the same SATA host, or else to the
// one on the same port; a chip that fits nowhere is dropped.
void AttachCascaded(KEST_EBOX_HOST_INFO *pUnits, const KEST_EBOX_HOST_INFO *pCascaded)
{
    auto *chip = static_cast<KEST_EBOX_HANDLE *>(malloc(sizeof(KEST_EBOX_HANDLE)));
    if (chip == nullptr) {
        return;
    }
    ebox::ClearHandle(chip);
    char sataHost[ebox::kIdSize];
    char port[ebox::kIdSize];
    if (!KESTEBoxHandleGet(pCascaded->szHostDir, chip, pCascaded->hostNum) ||
        !ebox::InfoKey(chip, ebox::kKeySataHost, sataHost, sizeof sataHost)) {
        KESTEBoxHandleFree(chip);
        return;
    }
    if (Attach(UnitWith(pUnits, ebox::kKeySataHost, sataHost), chip)) {
        return;
    }
    if (ebox::InfoKey(chip, ebox::kKeyPortNo, port, sizeof port) &&
        Attach(UnitWith(pUnits, ebox::kKeyPortNo, port), chip)) {
        return;
    }
    KESTEBoxHandleFree(chip);
}

}  // namespace

KEST_EBOX_HOST_INFO *KESTEBoxHostInfoMerge(KEST_EBOX_HOST_INFO *pHostList)
{
    SzList sequence(nullptr, QLIBCSzListFree);
    char text[128];
    if (ebox::FileKey(KEST_EBOX_UNIT_SEQ_FILE, "eunitseq", text, sizeof text)) {
        sequence.reset(QLIBCSzListAlloc(4));
        if (!sequence) {
            QLIB_LOG(LOG_ERR, "%s:%d no mem space available.");
            return nullptr;
        }
        PQLIBSZLIST list = sequence.release();
        int split = QLIBCStrSep(text, ",", &list);
        sequence.reset(list);
        if (split < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to parse host sequence.");
            return nullptr;
        }
    }
    KEST_EBOX_HOST_INFO *units = nullptr;
    KEST_EBOX_HOST_INFO **unitsEnd = &units;
    KEST_EBOX_HOST_INFO *cascade = nullptr;
    for (KEST_EBOX_HOST_INFO *host = pHostList; host != nullptr; host = host->pNext) {
        char emid[ebox::kIdSize];
        bool first = KESTEBoxHostInfoDeviceEmidGet(&host->handle, emid, sizeof emid) &&
                     strcmp(emid, "0") == 0;
        auto *record = static_cast<KEST_EBOX_HOST_INFO *>(calloc(1, sizeof(KEST_EBOX_HOST_INFO)));
        bool merged = false;
        if (record != nullptr) {
            memcpy(record->szVendorId, host->szVendorId, sizeof record->szVendorId);
            memcpy(record->szDeviceId, host->szDeviceId, sizeof record->szDeviceId);
            memcpy(record->szHostDir, host->szHostDir, sizeof record->szHostDir);
            record->hostNum = host->hostNum;
            record->deepSleepSupport = host->deepSleepSupport;
            ebox::ClearHandle(&record->handle);
            merged = first ? MakeUnit(record, sequence.get()) : InsertCascaded(record, &cascade);
        }
        if (!merged) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to merge host %u", host->hostNum);
            KESTEBoxHostInfoFree(record);
        } else if (first) {
            *unitsEnd = record;
            unitsEnd = &record->pNext;
        }
    }
    for (const KEST_EBOX_HOST_INFO *chip = units ? cascade : nullptr; chip != nullptr;
         chip = chip->pNext) {
        AttachCascaded(units, chip);
    }
    KESTEBoxHostInfoFree(cascade);
    return units;
}
