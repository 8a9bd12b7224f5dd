#ifndef KEST_TESTS_STANDIN_STORAGE_H
#define KEST_TESTS_STANDIN_STORAGE_H

// The appliance's md and LVM tools inside the sandbox, one program (kest-storage)
// installed under each tool's name: /sbin/mdadm, the LVM tools (vgs, pvs,
// lvs, vgchange, pvcreate, pvremove, vgextend, vgremove, lvextend, lvremove,
// lvm) under /sbin, /sbin/dmsetup over the machine's own and /bin/umount
// (which knows "-f -k" alone). Each records its command line (StandInCalls)
// and answers the forms it knows from the md simulation (plat_md_sim.h) and
// the LVM state (lvm_sim.h), changing them as the real tools would: mdadm
// writes and zeroes real superblocks on the members; any other form exits 3.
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

// How a call ends instead of doing its work: it exits with the status, or
// the signal kills it (when not 0). {0, 0}: it succeeds and changes nothing
// (an `mdadm -f` that leaves its member in sync).
struct StandInFate {
    int exitStatus = 0;
    int signal = 0;
};
// From now on the calls of the program whose words hold `words` (blank
// separated, in a row; every call for "") meet the fate; the first rule set
// that matches wins.
void SetStorageFate(const std::string &program, const std::string &words, StandInFate fate);
void ClearStorageFates();

// From now on the nth call (1 the next) of any of the tools that changes
// something meets the fate; the queries (mdadm -E, vgs, pvs, lvs) are not
// counted, so n counts the calls a test records without them. 0 clears it.
void SetStorageFateAtCall(unsigned nth, StandInFate fate);

// The array_state an array made by `mdadm -C` shows from now on ("clean"
// by default).
void SetCreatedArrayState(const std::string &state);

}  // namespace kest::test

#endif
