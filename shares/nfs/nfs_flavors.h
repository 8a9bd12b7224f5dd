/*
 * Finds a flavour by exact name or by number in one constant table; the result points into the
 * table, or is null for an unknown flavour.
 */
#ifndef KEST_SHARES_NFS_FLAVORS_H
#define KEST_SHARES_NFS_FLAVORS_H

// The security flavours of export entries, in the order they are written.

#include <cstring>

#include "kest_nfs.h"

namespace kest::shares::nfs {

// The position matters too: EntryOfRule indexes this table with its own sys, krb5, krb5i, krb5p
// array, so both must keep one order.
inline constexpr KEST_NFS_FLAVOR kFlavors[KEST_NFS_SEC_MAX] = {
    {"sys", KEST_NFS_FLAVOR_SYS},
    {"krb5", KEST_NFS_FLAVOR_KRB5},
    {"krb5i", KEST_NFS_FLAVOR_KRB5I},
    {"krb5p", KEST_NFS_FLAVOR_KRB5P},
};

inline const KEST_NFS_FLAVOR *FlavorOfName(const char *name)
{
    for (const KEST_NFS_FLAVOR &flavor : kFlavors) {
        if (strcmp(flavor.szName, name) == 0) {
            return &flavor;
        }
    }
    return nullptr;
}

inline const KEST_NFS_FLAVOR *FlavorOfNumber(int32_t number)
{
    for (const KEST_NFS_FLAVOR &flavor : kFlavors) {
        if (flavor.number == number) {
            return &flavor;
        }
    }
    return nullptr;
}

}  // namespace kest::shares::nfs

#endif
