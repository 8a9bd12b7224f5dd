/*
 * Holds the library state the bridges share and raises a storage handler's priority around one
 * bridge call.
 */
#include "ha_library.h"

namespace kest::disks {

void *gHADLHandle = nullptr;
int gHADLHandleRef = 0;

namespace {

constexpr int kRaisedNice = -15;
constexpr int kRaisedIoprio = 1 << 13;  // real-time class, level 0

}  // namespace

HaPriorityRaise::HaPriorityRaise()
{
    if (KESTHAIsStorageHandler() == 1 && KESTHAGetPriority(&nice_, &ioprio_) == 1) {
        // Set only once both old values are read, so the destructor never restores the initial
        // zeros.
        raised_ = true;
        KESTHASetPriority(kRaisedNice, kRaisedIoprio);
    }
}

HaPriorityRaise::~HaPriorityRaise()
{
    if (raised_) {
        KESTHASetPriority(nice_, ioprio_);
    }
}

}  // namespace kest::disks
