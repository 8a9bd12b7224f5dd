#include "ea_at.h"
#include "ea_place.h"
#include "kest_ea_copy.h"
#include "plat_vendor_file.h"
#include "tree_walk.h"

namespace kest::shares::ea {

int SetArchiveBitAt(const Place &place)
{
    // The entry itself, never what a link there leads to, nor a FIFO or
    // device in its place.
    HeldEntry entry;
    if (!entry.Open(place.Dir(), place.Name())) {
        return -1;
    }
    if (!entry.ChangedForItself(place.Path().c_str())) {
        return 0;
    }
    return PlatSmbFcntl(entry.Fd(), F_SETSMB_ARCHIVE);
}

}  // namespace kest::shares::ea

int EASetArchiveBit(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    kest::shares::ea::Place place;
    if (!place.Open(szPath)) {
        return -1;
    }
    return kest::shares::ea::SetArchiveBitAt(place);
}
