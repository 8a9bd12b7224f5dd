#ifndef KEST_UPDATER_BOOT_REPLACE_H
#define KEST_UPDATER_BOOT_REPLACE_H

// A file of the boot partition is replaced whole when the partition has room
// for a second copy of it: its new content is written into core's
// replacement beside it (a fresh temporary, synced, renamed over it, the
// folder synced), so that a cut leaves the old file or the new one, never a
// part of either. The boot loader reads only the fixed names. Without that
// room a file is written in place, and only the restore mark
// (boot_restore_mark.h) stands for what a cut would break.

#include <string>

#include "program_run.h"

namespace updt::boot {

// Removes what a cut left of a replacement of target (its temporaries beside
// it), which only takes room.
void RemoveLeftReplacements(const std::string &target);

// "/bin/cp -f source <temporary>" (no shell) into a replacement of target,
// which keeps target's owner and mode; then put in place. On any failure the
// temporary goes and target is as it was.
bool ReplaceByCopy(const std::string &source, const std::string &target,
                   const kest::core::RunOptions &options = {});

// "/bin/cp -f source target" (no shell): target written in place, then
// synced with its folder.
bool WriteInPlace(const std::string &source, const std::string &target,
                  const kest::core::RunOptions &options = {});

}  // namespace updt::boot

#endif
