/*
 * Builds the list of expansion units from the SCSI host directory. Each entry named like host*
 * gets a zeroed record, which FillHost completes from the host's info file or rejects. The
 * surviving records go to KESTEBoxHostInfoMerge, which makes new records with one per unit, so the
 * host records are freed once it succeeds. The caller gets the list through ppList and releases it
 * with KESTEBoxHostInfoFree.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>

#include "ebox_info_file.h"
#include "qlib_err.h"

namespace ebox = kest::disks::ebox;

namespace {

// The entries of a scandir listing, freed with it.
struct Listing {
    struct dirent **entries = nullptr;
    int count = 0;
    ~Listing()
    {
        for (int i = 0; i < count; ++i) {
            free(entries[i]);
        }
        free(entries);
    }
};

// Fills a cleared record for the host entry; false drops the host.
bool FillHost(KEST_EBOX_HOST_INFO *pHost, const char *szEntry)
{
    // For "host12" this gives 12. The caller has already matched "host*", so strstr finds the
    // word.
    pHost->hostNum = static_cast<uint32_t>(strtoul(strstr(szEntry, "host") + 4, nullptr, 10));
    pHost->unitSeq = 1;
    int length = snprintf(pHost->szHostDir, sizeof pHost->szHostDir, "%s%s/",
                          KEST_EBOX_SCSI_HOST_DIR, szEntry);
    // A path that was cut short would name another directory, so truncation drops the host just as
    // a failed handle does.
    if (length < 0 || static_cast<size_t>(length) >= sizeof pHost->szHostDir ||
        !KESTEBoxHandleGet(pHost->szHostDir, &pHost->handle, pHost->hostNum)) {
        return false;
    }
    KEST_EBOX_HANDLE *handle = &pHost->handle;
    const KEST_EBOX_OPS &ops = handle->ops;
    char text[ebox::kDiskListSize];
    if (ops.VendorIdGet == nullptr || !ops.VendorIdGet(handle, text, sizeof text)) {
        return false;
    }
    // The text buffer is larger than the ID fields, so the precision keeps at most 31 characters
    // of it.
    snprintf(pHost->szVendorId, sizeof pHost->szVendorId, "%.31s", text);
    if (ops.DeviceIdGet == nullptr || !ops.DeviceIdGet(handle, text, sizeof text)) {
        return false;
    }
    snprintf(pHost->szDeviceId, sizeof pHost->szDeviceId, "%.31s", text);
    pHost->pDiskList = QLIBCSzListAlloc(512);
    if (pHost->pDiskList == nullptr || ops.DiskPathGet == nullptr ||
        !ops.DiskPathGet(handle, text, sizeof text) ||
        !ebox::PushEntries(&pHost->pDiskList, text)) {
        return false;
    }
    char deepSleep[ebox::kIdSize];
    // A missing key means no support; unlike the IDs and the disk list, it does not drop the host.
    pHost->deepSleepSupport =
        ebox::InfoKey(handle, ebox::kKeyDeepSleep, deepSleep, sizeof deepSleep) &&
        strcmp(deepSleep, "yes") == 0;
    return true;
}

}  // namespace

int KESTEBoxHostInfoEnum(KEST_EBOX_HOST_INFO **ppList)
{
    QLIB_ARG_CHECK(ppList != nullptr, 0, -1);
    *ppList = nullptr;
    Listing listing;
    // In the C library's collation order: host10 comes before host2.
    listing.count = scandir(KEST_EBOX_SCSI_HOST_DIR, &listing.entries, nullptr, alphasort);
    if (listing.count < 0) {
        listing.count = 0;
        // errno still holds the scandir failure here, since nothing before this line makes another
        // call.
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_OPERATION_FAILED));
        return -1;
    }
    KEST_EBOX_HOST_INFO *hosts = nullptr;
    // Points at the link to fill next, so hosts are appended in listing order without a special
    // case for the first.
    KEST_EBOX_HOST_INFO **tail = &hosts;
    for (int i = 0; i < listing.count; ++i) {
        const char *name = listing.entries[i]->d_name;
        if (fnmatch("host*", name, 0) != 0) {
            continue;
        }
        // The zeroed record lets KESTEBoxHostInfoFree run on it wherever FillHost stops.
        auto *host = static_cast<KEST_EBOX_HOST_INFO *>(calloc(1, sizeof(KEST_EBOX_HOST_INFO)));
        if (host == nullptr) {
            continue;
        }
        if (FillHost(host, name)) {
            *tail = host;
            tail = &host->pNext;
        } else {
            KESTEBoxHostInfoFree(host);
        }
    }
    KEST_EBOX_HOST_INFO *units = KESTEBoxHostInfoMerge(hosts);
    // Without units the plain host list is handed out with a count of 0, so a caller must free the
    // list even then.
    if (units == nullptr) {
        *ppList = hosts;
        return 0;
    }
    KESTEBoxHostInfoFree(hosts);
    *ppList = units;
    int count = 0;
    for (KEST_EBOX_HOST_INFO *unit = units; unit != nullptr; unit = unit->pNext) {
        ++count;
    }
    return count;
}
