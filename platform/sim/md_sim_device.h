#ifndef KEST_PLATFORM_MD_SIM_DEVICE_H
#define KEST_PLATFORM_MD_SIM_DEVICE_H

// The driver side of the simulated md arrays, for the calls of plat_md.h.

#include "plat_md.h"

namespace kest::mdsim::device {

// The array number of a descriptor the simulation answers for: an open
// /dev/mdN that is no real md node. False for anything else.
bool Simulated(int fd, unsigned *pNumber);

// The calls; 0, or -1 with errno.
int ArrayInfo(unsigned number, mdu_array_info_t *pInfo);
int Size(unsigned number, int fd, uint64_t *pBytes);
int SyncStatus(unsigned number, PLAT_MD_SYNC_STATUS *pStatus);
int Raid10Status(unsigned number, int *pStatus);
int Numbers(unsigned number, unsigned *pMajor, unsigned *pMinor);

// The block major of partitionable md arrays in /proc/devices, or -1.
int MdpMajor();

}  // namespace kest::mdsim::device

#endif
