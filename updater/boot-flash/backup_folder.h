#ifndef KEST_UPDATER_BACKUP_FOLDER_H
#define KEST_UPDATER_BACKUP_FOLDER_H

// The folder "b@ckup" of the work directory, which holds the only copy of
// the old boot flash while it is being written. It is complete once every
// copy is on the medium: then a file "complete" holds the directory the
// copies were read with, and the folder stays until a run ends with the
// flash fully written or fully restored from it. It is a backup of the flash
// only until the new one is written: a later run backs up afresh.

#include <string>
#include <vector>

#include "updt_mtd.h"

namespace kest::updater {

std::string BackupFolder();
// The copy of a directory entry's partition in the folder.
std::string BackupCopy(const FIS_DIR_ENTRY &entry);

// The directory of a complete backup, or false when the folder is missing
// or incomplete (no directory, or a copy missing or of another size than
// its entry).
bool ReadCompleteBackup(std::vector<FIS_DIR_ENTRY> &directory);

// Syncs every copy of the directory's entries and the folder, then records
// the directory as the last file written. False when something is not
// written. A rollback marks it so again before it writes the flash back.
bool MarkBackupComplete(const FIS_DIR_ENTRY *fis, int count);

// Once the new flash is written and compared the backup is a copy of a flash
// that is no more: it is no longer complete, so that a run cut before it is
// removed leaves nothing a later run would take for the flash it found.
// False (logged) when the mark stays.
bool MarkBackupSuperseded();

}  // namespace kest::updater

#endif
