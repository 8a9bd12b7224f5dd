// kest-layouts: the size and alignment of every record that is stored, sent
// to the kernel or laid out for the 32-bit target, as this build lays them
// out. Built for each target; the records of the first table must come out
// the same on all. The second holds records with pointers in them, which
// each target lays out by its own rules (the kernel knows both).

#include <cstdio>
#include <mtd/mtd-user.h>
#include <scsi/sg.h>

#include "kest_disk.h"
#include "kest_ebox.h"
#include "kest_extvol.h"
#include "kest_fs.h"
#include "kest_partition.h"
#include "kest_platform_stat.h"
#include "kest_smart.h"
#include "kest_space.h"
#include "kest_space_disk.h"
#include "kest_space_expand.h"
#include "kest_system.h"
#include "kest_usb.h"
#include "kest_volume.h"
#include "kestautopower.h"
#include "kestsched.h"
#include "plat_mtd.h"
#include "qlib_mresult.h"
#include "qlib_stat.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "updt_mtd.h"
#include "updt_version.h"

namespace {

// Prints one line of text for each entry of two constant tables, then ends with 0. KEST_RECORD
// fills an entry from the type itself through sizeof and alignof, so the figures are those of the
// compiler that built the program. main() walks the tables in order and Print() gives every line
// the same form. Nothing is compared here: a difference shows only when the outputs of two builds
// are laid side by side, so the order and wording of the entries are part of the result.
struct Record {
    // The type as spelled in the table, since the macro turns its argument into text.
    const char *name;
    const char *what;
    // Includes the padding at the end: a 4-byte integer followed by one char counts 8 bytes where
    // the integer is aligned to 4.
    size_t size;
    // Kept beside the size because two targets can agree on one and not on the other. A 64-bit
    // integer in a struct is aligned to 4 on 32-bit x86 and to 8 on x86-64, which moves the fields
    // that follow.
    size_t align;
};

// clang-format off
#define KEST_RECORD(type, what) Record{#type, what, sizeof(type), alignof(type)}
// clang-format on

const Record kRecords[] = {
    KEST_RECORD(QLIBSZLIST, "packed string list: block header"),
    KEST_RECORD(uint32_t, "packed string list: item offset in the block"),
    KEST_RECORD(QLIBSZHASH, "string hash: block header"),
    KEST_RECORD(QLIBSZHASHSLOT, "string hash: slot in the block"),
    KEST_RECORD(QLIBMRESULT, "result of several items"),
    KEST_RECORD(QLIBFILETIMES, "file times"),
    KEST_RECORD(KESTTIMESPEC, "kernel time of the extended stat"),
    KEST_RECORD(KESTSTAT, "extended stat"),
    KEST_RECORD(FIS_DIR_ENTRY, "flash-image directory entry"),
    KEST_RECORD(UPDT_VERSION_INFO, "system version"),
    KEST_RECORD(FS_INFO, "mounted file system"),
    KEST_RECORD(KEST_VOLUME_PATH, "volume of a path"),
    KEST_RECORD(KEST_VOLUME_NUM, "volume number"),
    KEST_RECORD(KEST_MEM_INFO, "memory figures"),
    KEST_RECORD(KEST_DISK_PATH, "place of a disk"),
    KEST_RECORD(KEST_DISK_INFO, "disk"),
    KEST_RECORD(KEST_SMART_ATTRIBUTE, "S.M.A.R.T. values table entry"),
    KEST_RECORD(KEST_PARTITION_RECORD, "partition of a layout"),
    KEST_RECORD(KEST_PARTITION_LAYOUT, "row of the layout table"),
    KEST_RECORD(PARTITION_EXEC_SPEC, "one partition to make"),
    KEST_RECORD(SPACE_DISK_SIZE, "disk sizes of a plan"),
    KEST_RECORD(SPACE_PARTITION_LAYOUT, "a space's layer on its disk"),
    KEST_RECORD(mtd_info_user, "ioctl MEMGETINFO"),
    KEST_RECORD(erase_info_user, "ioctl MEMERASE, MEMLOCK, MEMUNLOCK"),
    KEST_RECORD(KEST_MTD_PART_SIZE, "vendor ioctl: partition size"),
    KEST_RECORD(KEST_MTD_FIS_ENTRY, "vendor ioctl: directory entry"),
    KEST_RECORD(KEST_SCHED_DATE, "scheduler date"),
    KEST_RECORD(KEST_POWER_SCHED, "power-schedule entry"),
    KEST_RECORD(KEST_POWER_ON_TABLE, "BIOS ioctl: power-on table"),
    KEST_RECORD(KEST_SUPERIO_REG, "BIOS ioctl: super-I/O register"),
    KEST_RECORD(KEST_HW_EVENT, "BIOS ioctl: hardware event"),
    KEST_RECORD(KEST_USB_DEV_INFO, "USB device"),
    KEST_RECORD(KEST_EXT_VOL_INFO, "external volume"),
    KEST_RECORD(KEST_VOL_PART, "partition of an external disk"),
    KEST_RECORD(KEST_VOL_PARTS_INFO, "partition report of an external disk"),
};

// A record that gains a pointer belongs here, as its size then follows the target. An int and a
// pointer take 8 bytes with 4-byte pointers, and 16 with 8-byte ones aligned to 8.
const Record kTargetRecords[] = {
    KEST_RECORD(sg_io_hdr_t, "ioctl SG_IO"),
    KEST_RECORD(KEST_EBOX_HANDLE, "expansion-unit chip"),
    KEST_RECORD(KEST_EBOX_HOST_INFO, "expansion-unit host"),
    KEST_RECORD(KEST_SCHED_TASK, "scheduled task"),
    KEST_RECORD(KESTVOLINFOLIST, "mounted volume"),
    KEST_RECORD(RAID_CREATE_SPEC, "md array to create"),
    KEST_RECORD(RAID_ASSEMBLE_SPEC, "md array to assemble"),
    KEST_RECORD(KEST_BLOCK, "space superblock in memory"),
    KEST_RECORD(SPACE_PARTITION, "node of a partition plan"),
    KEST_RECORD(SPACE_DISK_INIT_SPEC, "disks to prepare"),
    KEST_RECORD(SPACE_LAYER_REQUEST, "layers to plan"),
    KEST_RECORD(SPACE_RAID_ACTION, "RAID action of an expansion"),
    KEST_RECORD(SPACE_MIGRATE_RAID1_TO_5, "RAID 1 to migrate"),
};

void Print(const Record &record)
{
    // `%zu` fits size_t on a 32-bit and a 64-bit target alike. The name is padded to 20 characters
    // but never cut, so a longer one, such as the 21 of KEST_PARTITION_RECORD, pushes the rest of
    // its line to the right.
    printf("%-20s %4zu bytes, aligned to %zu  (%s)\n", record.name, record.size, record.align,
           record.what);
}

}  // namespace

int main()
{
    for (const Record &record : kRecords) {
        Print(record);
    }
    // Divides the output for whoever compares it: lines above this one must match between targets,
    // lines below it may differ.
    printf("%s\n", "-- with pointers, laid out by this target's own rules:");
    for (const Record &record : kTargetRecords) {
        Print(record);
    }
    // The status says only that the tables were printed; a changed layout does not make the
    // program fail.
    return 0;
}
