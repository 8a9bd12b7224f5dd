#ifndef KEST_TEST_STANDIN_STORAGE_H
#define KEST_TEST_STANDIN_STORAGE_H

// The appliance's md and LVM tools inside the sandbox, one program (kest-storage)
// installed under each tool's name: /sbin/mdadm, /sbin/vgs, /sbin/pvs,
// /sbin/lvs (found on PATH), /sbin/dmsetup over the machine's own. Each
// records its command line (StandInCalls) and answers the forms it knows
// from the md simulation (plat_md_sim.h) and the LVM state (lvm_sim.h);
// any other form exits 3.
//
// `mdadm -E <device>` is the real tool (Debian's mdadm, unpacked into the
// build tree and bound into the sandbox): it reads the superblocks the
// fixtures write. Only what no tool would print comes from a canned text.

#include <string>

namespace kest::test {

void InstallStorageStandIns();

// From now on every call of the program ("mdadm", "pvs", ...) prints exactly
// `text` and exits 0, whatever its form.
void SetCannedOutput(const std::string &program, const std::string &text);

}  // namespace kest::test

#endif
