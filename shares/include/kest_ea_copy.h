#ifndef KEST_SHARES_EA_COPY_H
#define KEST_SHARES_EA_COPY_H

// Metadata that follows its file (kest_ea.h gives where it lives): renamed,
// removed, upgraded from the older layouts, and copied or moved between the
// forms the kinds of volume keep. File-system types are those of
// KESTGetFSType (kest_fs.h): native volumes (KEST_FS_EXT3) keep "@eaDir"
// stream files, HFS+ native attributes, FAT and NTFS "._" sidecars.
//
// The index services hear of every rename, removal and copy: the share's
// file-index queue and the media-index queue (kest_share_index.h).

#include <dirent.h>
#include <stdint.h>

#include "qlib_defs.h"

// Which index notifications an operation sends; a null selector sends both.
typedef struct KEST_EA_INDEX_SELECTOR {
    int32_t fileIndex;   // 1: the share's file-index queue
    int32_t mediaIndex;  // 1: the media-index queue
} KEST_EA_INDEX_SELECTOR;

// Results of EAUpgrade.
#define KEST_EA_UPGRADE_DONE 0     // converted now
#define KEST_EA_UPGRADE_CURRENT 1  // the stream file is there already
#define KEST_EA_UPGRADE_NOTHING 2  // no older layout to convert

// The older resource file in the per-file folder.
#define KEST_EA_OLD_RESOURCE "KEST:Resource"

// The text a client writes into a resource fork it leaves empty (46 bytes).
#define KEST_EA_BLANK_FORK "This resource fork intentionally left blank   "

QLIB_BEGIN_DECLS

// ---- Rename and removal ----

// Moves the metadata of a path that was renamed from szOld to szNew (type -1:
// found from szNew). On FAT and NTFS the sidecar and the per-file folder: 0.
// Elsewhere the two stream files and the per-file folder, each first
// upgraded: 0 when all three moved (or had nothing to move), -1 to -3 by the
// number that failed. -1 for null paths or an unknown type.
int KESTEARename(const char *szOld, const char *szNew, int fsType,
                 const KEST_EA_INDEX_SELECTOR *pSelector);
// One layout: type 1 the stream file szStream, type 0 the per-file folder
// (an existing folder of another file at the destination is removed first).
// 0 (also when there is nothing to move) or -1.
int EARenameOne(int type, const char *szOld, const char *szNew, const char *szStream);

// Removes the metadata of a path (type -1: found from the path's folder):
// 0 or -1. A name too long for a sidecar has none: 0.
int KESTEARemove(const char *szPath, int fsType, const KEST_EA_INDEX_SELECTOR *pSelector);
// KESTEARemove that leaves the "KestEAStream" file in place.
int KESTEARemoveKeepStream(const char *szPath, int fsType);
// Type 0 the per-file folder and its files, type 1 the two stream files;
// then "@eaDir" when it has become empty. 0 or -1.
int EARemoveByType(int type, const char *szPath);
// Removes the "@eaDir" folder named in the path (cut right after it) when
// nothing but a regular ".cover" file is left in it: 0 removed or absent,
// -1 when something else is there, the path names no "@eaDir", or on failure.
int EARemoveEADirIfEmpty(const char *szPath);

// Converts the older layouts of a path into a stream file: for
// "KestEAStream" the files of the per-file folder or a "._" sidecar, for
// "KestResource" the per-file folder's "KEST:Resource" (carrying its Mac
// read-only and hidden flags to the file), for another name beginning with
// "KEST" the per-file folder's "KEST:x" to "KEST@x". KEST_EA_UPGRADE_* or -1.
int EAUpgrade(const char *szPath, const char *szStream);

// Sets the SMB archive attribute of a path: the command's result, -1 when
// the path cannot be opened.
int EASetArchiveBit(const char *szPath);

// The next entry name of a listing other than "." and "..", in one buffer
// that each call overwrites (at most 255 bytes), or null at the end.
const char *EAReadDirName(DIR *pDir);

// ---- Copy ----

// Copies (or, with blMove, moves) the metadata of szSrc to szDst, in the
// form the destination's volume keeps; types -1 are found (the
// destination's from its folder). With blCopyEADir, or between two volumes
// that are neither FAT nor NTFS, the per-file folder comes along. The index
// notifications follow the two flags; the destination gets its archive bit.
// 0, or -1 when a path, a type, a FAT or NTFS conversion or the per-file
// folder failed (an attribute that did not convert is logged only).
int KESTEACopy(const char *szSrc, const char *szDst, int blMove, int blCopyEADir, int srcType,
               int dstType, int blFileIndex, int blMediaIndex);
// The attribute and resource data by the pair of types: 0, -1 or -2 (some
// of the native stream files did not copy).
int EACopyByFSType(const char *szSrc, const char *szDst, int blMove, int srcType, int dstType);
// The native attributes of a file on HFS+ into the stream files of a file on
// a native volume: 0, -1 when it stopped early, -2 or less when some failed.
int EAXattrToStream(const char *szSrc, const char *szDst);
// Copies one stream file with "/bin/cp" (and removes the source's when
// moving): 0 (also when the source has none) or -1.
int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove);
// Makes the metadata folder of a path (EADirPath of the type into szOut)
// ready: created when missing; an existing per-file folder (type 0) is
// emptied. 0 or -1.
int EAPrepareDir(int type, const char *szPath, char *szOut, int cbOut);

// Modes of EACopyAdouble.
#define KEST_EA_ADOUBLE_TO_SIDECAR 0    // convert; the destination is a sidecar
#define KEST_EA_ADOUBLE_TO_RESOURCE 1   // convert
#define KEST_EA_ADOUBLE_COPY 2          // plain copy
#define KEST_EA_ADOUBLE_COPY_SIDECAR 3  // plain copy; the destination is a sidecar

// Writes the Finder info and resource fork of an AppleDouble file as a
// two-entry AppleDouble file (an empty fork for one that holds only the
// blank text). 0 (also for a missing or empty source) or a negative reason:
// -32 a sidecar of "Icon\r", -33 a sidecar name no FAT volume can hold, -1
// not version 2, -2 cannot open, -5 unreadable or of a count other than 2
// or 13, -9 no space, -13 I/O error, -14 mode not set.
int EACopyAdouble(const char *szSrc, const char *szDst, int mode);

QLIB_END_DECLS

#endif
