#ifndef KEST_PLATFORM_SYNC_SIM_DEVICE_H
#define KEST_PLATFORM_SYNC_SIM_DEVICE_H

namespace kest::syncsim {

// The error a sync of the descriptor's file system is marked to fail with, or 0.
int MarkedSyncError(int fd);

}  // namespace kest::syncsim

#endif
