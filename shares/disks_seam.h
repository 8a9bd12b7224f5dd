#ifndef KEST_SHARES_DISKS_SEAM_H
#define KEST_SHARES_DISKS_SEAM_H

// The disk functions that share code calls before their own code is built.
// Each entry is replaced by the real function when it is; until then the
// defaults answer as an appliance without external disks.

namespace kest::shares {

struct DisksCalls {
    // 1 with the GUID of the disk (in szGuid, cbGuid bytes) and the partition
    // number of the USB or eSATA volume holding the path; 0 when the path lies
    // on no such volume; -1 on failure.
    int (*KESTFSExtDevGUIDPartNumGet)(const char *szPath, char *szGuid, int cbGuid, int *pPartNo);
};

extern DisksCalls disksCalls;

// The defaults, for restoring the table.
const DisksCalls &DisksCallsDefault();

}  // namespace kest::shares

#endif
