#ifndef KEST_TESTS_STANDIN_STORAGE_HANDLERS_H
#define KEST_TESTS_STANDIN_STORAGE_HANDLERS_H

// The handlers of the storage stand-ins' command forms that change the md
// simulation or the LVM state (the rows of standin_storage_forms.cpp). Each
// gets the words that stood for "<arg>" and "<rest>" and answers an exit
// status as the real tool would.

#include <cstdint>
#include <string>

#include "support/stand-ins/lvm_sim.h"
#include "support/stand-ins/standin_storage_forms.h"

namespace kest::test::standin {

// The bytes of a device or file; 0 when it cannot be opened.
uint64_t DeviceBytes(const std::string &path);

// The listed group of a path ("/dev/vg1") or name, or null (said on standard
// error, as the tools do).
lvmsim::Group *FindGroup(lvmsim::State &state, const std::string &word);

// mdadm
int MdCreate(const Words &args);          // -C <md> <options...> <members...>
int MdAssemble(const Words &args);        // <md> -A [-f] [-u <uuid>] --run <members...>
int MdHotAdd(const Words &args);          // <md> -a <partition>
int MdGrowAdd(const Words &args);         // --grow <md> -a <partition>
int MdGrowDevices(const Words &args);     // --grow <md> -n <count> [--backup-file=<file>]
int MdFail(const Words &args);            // <md> -f <partition>
int MdHotRemove(const Words &args);       // <md> -r <partition>
int MdStop(const Words &args);            // -S <md>
int MdZeroSuperblock(const Words &args);  // --zero-superblock <partition>

// The LVM tools and umount
int VgActivate(const Words &args);      // vgchange -ay [<group>]
int VgDeactivate(const Words &args);    // vgchange -an [<group>]
int PvCreate(const Words &args);        // pvcreate -ff -y --metadatasize 512K <device>
int PvRemoveForced(const Words &args);  // pvremove -ff -y <device>
int PvRemove(const Words &args);        // pvremove -f <device>
int VgExtend(const Words &args);        // vgextend <group> <device>
int VgRemove(const Words &args);        // vgremove -f <group>
int LvExtendAll(const Words &args);     // lvextend --alloc inherit <volume> -l100%VG
int LvExtendTo(const Words &args);      // lvextend --alloc inherit <volume> --size <N>M
int LvRemove(const Words &args);        // lvremove -f <volume>
int LvmPvscan(const Words &args);       // lvm pvscan
int UmountForced(const Words &args);    // umount -f -k <mount point>

}  // namespace kest::test::standin

#endif
