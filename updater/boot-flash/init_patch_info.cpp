// The plan of the flash images to write, from the flash directory and the package.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "checksums/cksum_input.h"
#include "commands/command.h"
#include "file_io.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "shared_names.h"
#include "unique_fd.h"
#include "updt_patch.h"

namespace {

constexpr const char *kFunction = "UPDTInitPatchInfo";
constexpr const char *kBootLoaderFile = "RedBoot.msys";
constexpr const char *kBootLoaderDevice = "/dev/mtd0";

bool EntryIs(const FIS_DIR_ENTRY &entry, const char *name)
{
    return strncasecmp(entry.name, name, sizeof entry.name) == 0;
}

// Erased bytes after what the copy holds.
bool AppendErased(int fd, uint64_t count)
{
    if (lseek(fd, 0, SEEK_END) < 0) {
        return false;
    }
    std::vector<unsigned char> erased(4096, 0xFF);
    for (uint64_t left = count; left > 0;) {
        size_t chunk = left < erased.size() ? static_cast<size_t>(left) : erased.size();
        if (!kest::core::WriteAll(fd, erased.data(), chunk)) {
            return false;
        }
        left -= chunk;
    }
    return true;
}

// Whether the boot loader image differs from the boot-loader partition: the
// image padded with erased bytes to the partition's size is compared by
// checksum. When a checksum cannot be had the partition is left alone.
bool BootLoaderDiffers(const char *file, uint64_t fileSize)
{
    char flashCrc[16];
    char flashSize[16];
    if (UPDTCksum(kBootLoaderDevice, flashCrc, flashSize) != 0) {
        return false;
    }
    // The padded copy is root's own file at its fixed name in /tmp (anything
    // else there is exchanged out for a fresh one), written and summed
    // through its one descriptor.
    kest::base::UniqueFd copy(
        kest::core::OpenSharedWrite(KEST_FLASH_PADDED_COPY, O_RDWR | O_TRUNC, 0644));
    int status = copy.Valid() ? kest::updater::Run({"/bin/cat", file}, copy.Get()).ExitCode() : -1;
    if (status != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", file,
                 status);
        if (copy.Valid()) {
            unlink(KEST_FLASH_PADDED_COPY);
        }
        return true;
    }
    uint64_t partitionSize = strtoull(flashSize, nullptr, 10);
    bool differs = false;
    char imageCrc[16];
    char imageSize[16];
    if (partitionSize > fileSize && !AppendErased(copy.Get(), partitionSize - fileSize)) {
        // A padded copy that cannot be made cannot match.
        differs = true;
    } else if (updt::cksum::CksumOfInput(copy.Get(), KEST_FLASH_PADDED_COPY, imageCrc, imageSize) ==
               0) {
        differs = strcmp(flashCrc, imageCrc) != 0;
    }
    // Root's own entry in the sticky /tmp: nobody else can have moved it.
    unlink(KEST_FLASH_PADDED_COPY);
    return differs;
}

// The plan must be carried out as it stands: a fixed partition cannot grow,
// and the resize must not move a partition whose image the package lacks (it
// would be erased and written from nothing).
bool PlanIsSound()
{
    for (int i = 0; i < gPatchCount; ++i) {
        if (gPatchInfo[i].balance < 0 && UPDTIsFixedPartition(gPatchInfo[i].part)) {
            QLIBCLog(LOG_ERR, "%s(%d): fixed partition [%s] is too small for [%s]", kFunction,
                     __LINE__, gPatchInfo[i].part, gPatchInfo[i].file);
            return false;
        }
    }
    if (!UPDTHasNegativeBalance(gPatchInfo, gPatchCount)) {
        return true;
    }
    PATCHINFO trial[UPDT_PATCH_MAX];
    memcpy(trial, gPatchInfo, sizeof trial);
    if (ErrUPDTAdjustPartitionSize(trial, gPatchCount) != 0) {
        return true;  // the write step reports it
    }
    for (int i = 0; i < gPatchCount; ++i) {
        struct stat st;
        if (trial[i].fneedupdate && !gPatchInfo[i].fneedupdate && stat(trial[i].file, &st) != 0) {
            QLIBCLog(LOG_ERR, "%s(%d): partition [%s] must move but [%s] is not in the package",
                     kFunction, __LINE__, trial[i].part, trial[i].file);
            return false;
        }
    }
    return true;
}

}  // namespace

int UPDTInitPatchInfo(const FIS_DIR_ENTRY *fis, int count)
{
    if (count < 1 || fis == nullptr || gPatchCount < 0 || gPatchCount > UPDT_PATCH_MAX) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error ");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *directoryDevice = SzUPDTGetDeviceByName("FIS Directory");
    mtd_info_user info{};
    if (directoryDevice == nullptr ||
        KESTMTDGetDeviceInfo(directoryDevice, &info, sizeof info) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to get device info");
        return -1;
    }
    gEraseBlockSize = info.erasesize;
    if (gEraseBlockSize == 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): gEraseBlockSize == 0");
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }

    uint32_t directoryAddress = 0;
    uint32_t directorySize = 0;
    uint32_t bootAddress = 0;
    for (int i = 0; i < count; ++i) {
        if (EntryIs(fis[i], "FIS Directory")) {
            directoryAddress = fis[i].flash_base;
            directorySize = fis[i].size;
        } else if (EntryIs(fis[i], "RedBoot")) {
            bootAddress = fis[i].flash_base;
        }
    }
    if (!(directoryAddress > bootAddress && directorySize != 0)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx",
                      static_cast<unsigned long>(directoryAddress),
                      static_cast<unsigned long>(bootAddress),
                      static_cast<unsigned long>(directorySize));
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): flashsize == 0");
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    uint32_t flashSize = directorySize + directoryAddress - bootAddress;
    QLIBCLog(LOG_ERR, "flashsize = 0x%08X, eraseblock = 0x%08X", flashSize, gEraseBlockSize);

    uint64_t totalBlocks = 0;
    for (int i = 0; i < gPatchCount; ++i) {
        PATCHINFO &record = gPatchInfo[i];
        int index = GetIdxByName(record.part, fis, count);
        if (index < 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", i,
                          record.part ? record.part : "");
            return -1;
        }
        const FIS_DIR_ENTRY &entry = fis[index];
        uint64_t blocks = 0;
        struct stat st;
        if (record.file == nullptr || stat(record.file, &st) != 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): file [%s] not included in the patch package ",
                          record.file ? record.file : "");
            UPDTInitPatchRecord(&record, &entry);
        } else {
            record.datalen = static_cast<uint32_t>(st.st_size);
            if (strcmp(record.file, kBootLoaderFile) == 0 &&
                !BootLoaderDiffers(record.file, static_cast<uint64_t>(st.st_size))) {
                QLIBCLog(LOG_ERR, "Skipping %s due to the checksum matches", record.file);
                UPDTInitPatchRecord(&record, &entry);
            } else {
                blocks =
                    (static_cast<uint64_t>(st.st_size) + gEraseBlockSize - 1) / gEraseBlockSize;
                record.size = entry.size;
                record.start = entry.flash_base;
                record.balance =
                    static_cast<int>(entry.size / gEraseBlockSize) - static_cast<int>(blocks);
                record.nmoved = 0;
                record.fneedupdate = 1;
            }
        }
        QLIBCLog(LOG_ERR,
                 "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] "
                 "nblock[%d] balance[%d] fneedupdate[%d]",
                 record.part, record.file ? record.file : "", record.start,
                 static_cast<int>(record.size), static_cast<unsigned long>(record.datalen),
                 static_cast<int>(blocks), record.balance, record.fneedupdate);
        totalBlocks += blocks;
    }
    if (totalBlocks > flashSize / gEraseBlockSize) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): the binary size exceeds flash size limit(total = %d)",
                      static_cast<int>(totalBlocks));
        QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
        return -1;
    }
    if (!PlanIsSound()) {
        QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
        return -1;
    }
    return 0;
}
