#ifndef KEST_PLATFORM_PLAT_FS_SIM_H
#define KEST_PLATFORM_PLAT_FS_SIM_H

// Simulated file-system kinds. This kernel mounts no FAT, NTFS, CIFS or HFS+
// volume, so a test mounts a volume of its own (tmpfs, ext4) and marks it:
// from then on every statfs through PlatStatfs of a path on that file system
// answers the marked kind's magic, in the test and in every process it starts,
// and the HFS+ calls of plat_xattr.h treat it as HFS+. The marks live in
// StateDir(), beside the flash simulation's state; an appliance build never
// reads them. The simulated answer of the vendor call on a new share folder
// (plat_vendor_file.h) is kept there too.

#include <string>
#include <vector>

namespace kest::fssim {

// "/dev/.fssim".
std::string StateDir();

// The statfs magic of a mount type ("vfat", "ntfs", "fuseblk", "cifs",
// "hfsplus"), 0 for a type the simulation does not offer.
unsigned long MagicOfType(const std::string &type);

// Marks the file system mounted at mountPoint as one of that mount type
// (replacing an earlier mark of the same file system). 0, or -1 with errno
// (EINVAL for a type without a magic).
int MarkVolume(const std::string &mountPoint, const std::string &type);

// The magic marked for the file system of a device number, or 0.
unsigned long MarkedMagic(unsigned long long device);

// What the vendor call on a new share folder answers from now on: `result`
// (a negative one fails with errno -result). Without an answer the call is
// absent (ENOSYS). 0, or -1 with errno.
int SetShareDirCallAnswer(int result);
// The folders the call was made with, oldest first.
std::vector<std::string> ShareDirCalls();

}  // namespace kest::fssim

#endif
