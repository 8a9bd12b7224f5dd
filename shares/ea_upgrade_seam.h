#ifndef KEST_SHARES_EA_UPGRADE_SEAM_H
#define KEST_SHARES_EA_UPGRADE_SEAM_H

// The conversion of a path's older metadata layouts into a stream file
// (EAUpgrade), which the open of a missing stream runs before its second
// try. Its code is not built yet: the default finds nothing to convert.
// The real function takes this place when it is.

namespace kest::shares {

// 0 converted now, 1 already in the new layout, 2 nothing to convert, -1.
extern int (*eaUpgrade)(const char *szPath, const char *szStream);

int EAUpgradeNothingToConvert(const char *szPath, const char *szStream);

}  // namespace kest::shares

#endif
