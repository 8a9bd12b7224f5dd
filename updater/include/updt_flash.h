#ifndef KEST_UPDATER_UPDT_FLASH_H
#define KEST_UPDATER_UPDT_FLASH_H

// Writing the boot flash: every partition is backed up into "b@ckup" of the
// work directory, then each planned partition gets its new geometry and is
// unlocked, erased, written and compared (three attempts) and its directory
// entry rewritten. The rollback writes the backups back with the geometry and
// entries from before. Progress while writing is stage 'P', 60 to 100 by the
// bytes written and compared.

#include <stddef.h>
#include <stdint.h>

#include "qlib_defs.h"
#include "updt_mtd.h"

#define UPDT_BACKUP_FOLDER "b@ckup"

QLIB_BEGIN_DECLS

// Twice the bytes of the images to write (each is written and compared), and
// the part of it done.
extern uint64_t gllTotalBytes;
extern uint64_t gllDoneBytes;

// The boot-image step on the boot flash: reads the directory of
// gszDevMtdPartition into *fis (count entries; the caller frees it with free,
// also after a failure) and plans, backs up (not for a group update) and
// writes gPatchInfo. When "b@ckup" holds a complete backup of an earlier run,
// *fis is the directory it was read with. 0, or the result code of the
// failed step: 18 directory not read, 21 no memory for it, 19 planning, 15
// backup, 20 writing (the caller rolls back).
int UPDTPatchBootFlash(int groupUpdate, FIS_DIR_ENTRY **fis, int *count);

// Copies every partition of the directory into "b@ckup" ("mtd_<entry name>")
// and marks the folder complete once all copies are synced. A complete
// backup of an earlier run is kept as it is; an incomplete one is replaced.
// 0 or -1.
int UPDTBackupOldPartition(const FIS_DIR_ENTRY *fis, int count);

// Writes the planned partitions, resizing first when an image outgrew its
// partition. 0 or -1.
int UPDTDoPatch(const FIS_DIR_ENTRY *fis, int count);

// Writes the length bytes of source to the device, or compares them with it,
// bufferSize bytes at a time. 0 or -1.
int UPDTCopyFile(const char *source, const char *device, uint64_t length, size_t bufferSize);
int UPDTVerifyFile(const char *source, const char *device, uint64_t length, size_t bufferSize);

// Restores every record that was to be written from its backup, with the
// geometry and entry of the directory copy, and compares each with its
// backup: the directory's own partition first, then the rest in order; a
// failed record does not stop the others. 0 when all were restored, else -1.
int UPDTRollBack(const FIS_DIR_ENTRY *fis, int count);

QLIB_END_DECLS

#endif
