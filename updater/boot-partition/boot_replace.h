#ifndef KEST_UPDATER_BOOT_REPLACE_H
#define KEST_UPDATER_BOOT_REPLACE_H

// A file of the boot partition is replaced whole when the partition has room
// for a second copy of it: its new content is written under a temporary name
// beside it, synced, then renamed over it, so that a cut leaves the old file
// or the new one, never a part of either. The boot loader reads only the
// fixed names. Without that room a file is written in place, and only the
// restore mark (boot_restore_mark.h) stands for what a cut would break.

#include <string>
#include <vector>

#include "program_run.h"

namespace updt::boot {

// The name the new content of target is written under.
std::string TempNameOf(const std::string &target);

// Once TempNameOf(target) holds the whole new content: synced, renamed over
// target, and the folder synced. On any failure the temporary file goes and
// target is as it was.
bool PutInPlace(const std::string &target);

// "/bin/cp -f source TempNameOf(target)" (no shell), then PutInPlace.
bool ReplaceByCopy(const std::string &source, const std::string &target,
                   const kest::core::RunOptions &options = {});

// "/bin/cp -f source target" (no shell): target written in place, then
// synced with its folder.
bool WriteInPlace(const std::string &source, const std::string &target,
                  const kest::core::RunOptions &options = {});

}  // namespace updt::boot

#endif
