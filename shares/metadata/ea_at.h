#ifndef KEST_SHARES_EA_AT_H
#define KEST_SHARES_EA_AT_H

// The metadata operations on places already reached (ea_place.h): what the
// path functions of kest_ea_copy.h do, for callers that reach a path's
// folder once for several of them.

#include <string>
#include <sys/stat.h>

#include "ea_place.h"
#include "tree_walk.h"

namespace kest::shares::ea {

// EARemoveByType: type 0 the per-file folder, type 1 the stream files; then
// "@eaDir" when it has become empty. 0 or -1.
int RemoveByTypeAt(const Place &place, int type);

// EARemoveEADirIfEmpty for the "@eaDir" of a folder: 0 removed or absent,
// -1 when something but a regular ".cover" is in it, or on failure.
int RemoveEaDirIfEmptyAt(const core::Folder &parent);

// EACopyStreamFile: 0 (also when the source has none) or -1.
int CopyStreamAt(const Place &from, const Place &to, const char *stream, int blMove);

// EAPrepareDir: the folder of the type (0 the per-file folder, emptied when
// there; else "@eaDir") made ready. 0 or -1.
int PrepareDirAt(const Place &place, int type, core::Folder *made);

// EASetArchiveBit on a place's own entry: the command's result, -1 when it
// cannot be opened.
int SetArchiveBitAt(const Place &place);

}  // namespace kest::shares::ea

#endif
