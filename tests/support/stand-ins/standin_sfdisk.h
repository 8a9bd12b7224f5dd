#ifndef KEST_TESTS_STANDIN_SFDISK_H
#define KEST_TESTS_STANDIN_SFDISK_H

// The appliance's own partitioning tool, /sbin/sfdisk, as its callers use it.
// Each disk's table is the disk's own (sector 0 and the extended partition's
// records, msdos_table.h); the disk is the last argument, "/dev/<name>", an
// image file or a block device.
//
//   -l -uS [-N<n>] /dev/X     lists partition n (device, start, size, type id
//                             in hexadecimal, a description), or every one;
//                             a missing partition lists nothing, exit 1
//   -M1 /dev/X                writes the signature (a disk without one gets
//                             an empty table, a table keeps its entries)
//   --fast-delete a:b|-1      removes partitions a to b, or all; removing the
//                             extended partition removes its logical ones
//   -N<n> -o0 -z0 -t0         removes partition n
//   -N<n> -j<gap>|-o<start> -z<size>|-z-1 -t<type> [-E]
//                             makes partition n (or changes it): -j counts
//                             from the end of the partition numbered before it
//                             (partition 1 from the start of the disk, 5 from
//                             the extended partition's start), -z-1 runs to
//                             the end of the disk (of the extended partition
//                             for 5 and up); -E asks for an extended one
//   -q -f -F -D -uS -A --no-reread  accepted
//
// Partitions must fit the disk (the extended one for logical ones), must not
// overlap and need a table with its signature; anything else, and unknown
// options, exits 1 with the table unchanged. Calls are recorded like every
// stand-in's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kest::test {

struct SfdiskPartition {
    int number = 0;
    uint64_t start = 0;  // sectors
    uint64_t size = 0;   // sectors
    unsigned type = 0;   // type id, listed in hexadecimal
};

// Installs the stand-in. Disks named here ("hda", "sdb") need no image: the
// tool lists these partitions for them, whatever the disk holds.
void InstallSfdiskStandIn(const std::map<std::string, std::vector<SfdiskPartition>> &listed = {});

// Replaces the listing line of one partition with this exact text (a
// newline is added), for listings the tool would not normally print.
void SetSfdiskListingLine(const std::string &disk, int number, const std::string &line);

// The nth call (from 1) that has this argument ("-N5") fails: exit 1,
// nothing changed. May be set for several calls.
void FailSfdiskCall(const std::string &argument, int nth);

}  // namespace kest::test

#endif
