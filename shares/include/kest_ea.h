#ifndef KEST_SHARES_EA_H
#define KEST_SHARES_EA_H

// Where the metadata of a file or folder N in directory D lives, and its
// native attributes:
//
//   stream file (type 1)      D/@eaDir/N@S   S "KestEAStream" or "KestResource" (kest_eas.h)
//   per-file folder (type 0)  D/@eaDir/N/    the older layout, one file per attribute
//   sidecar                   D/._N          the AppleDouble file of FAT and NTFS volumes
//
// A type other than 0 names the stream layout. Paths are at most 4095 bytes
// and a NUL; a result that does not fit its buffer is QLIB_ERR_PATH_TOO_LONG (with errno
// ENAMETOOLONG for the path builders), never a cut path. The hidden folder
// names, which listings and copies skip, are "@eaDir" and "@tmp" in any case.

#include "qlib_defs.h"
#include "qlib_szlist.h"

#define KEST_EA_DIR "@eaDir"
#define KEST_EA_STREAM "KestEAStream"
#define KEST_EA_RESOURCE "KestResource"
#define KEST_EA_FINDER_INFO "com.apple.FinderInfo"
#define KEST_EA_RESOURCE_FORK "com.apple.ResourceFork"

#define KEST_EA_TYPE_DIR 0     // the per-file folder
#define KEST_EA_TYPE_STREAM 1  // the stream file

#define KEST_EA_KIND_EADIR 0   // the layouts above
#define KEST_EA_KIND_DOUBLE 1  // "._" and the whole path

// Buffer of a metadata path.
#define KEST_EA_PATH_MAX 4096
// Last components longer than this get a shortened stream-file name.
#define KEST_EA_LONG_NAME 242

QLIB_BEGIN_DECLS

// The stream file (type 1) or the file inside the per-file folder (type 0).
int EAPath(int type, const char *szPath, const char *szStream, char *szOut, int cbOut);
// D/@eaDir, or D/@eaDir/N for type 0.
int EADirPath(int type, const char *szPath, char *szOut, int cbOut);
// Kind 0: EAPath; kind 1: "._" and the whole path (type must not be 0).
int EAPathByKind(int type, const char *szPath, const char *szStream, char *szOut, int cbOut,
                 int kind);
// The sidecar D/._N; a last component over 253 bytes is QLIB_ERR_PATH_TOO_LONG.
int EAADPath(const char *szPath, char *szOut, int cbOut);
// 0 for a sidecar beside an existing file; -1 bad argument or memory, -2 a
// name not beginning with "._", -3 no AppleDouble magic (or unreadable),
// -4 nothing beside it.
int EACheckADFile(const char *szADPath);

// Creates a metadata folder (mode 0777, the ACL tool's metadata-folder
// rules, on HFS+ marked invisible); an existing one is left as it is. 0 or -1.
int EAMkdirOne(const char *szEADirPath);
// EAMkdirOne as root, of the folder's parent first when parentToo is set.
int EAMkdir(int parentToo, const char *szPath);

// Opens the metadata file of a path (mode 0777 when created); with O_CREAT
// its folder is made first. A missing stream file is converted from the
// older layouts before the second try. The descriptor, or -1.
int EAOpen(int type, const char *szPath, const char *szStream, int flags);
int EAOpenByKind(int type, const char *szPath, const char *szStream, int flags, int kind);

// 1 when a name (or the last component of an absolute path) is a hidden
// folder name, 0 when not, -1 on failure.
int EAIsHiddenDir(const char *szName);
// -1 for null, 0 when the name begins with neither "." nor "@", else EAIsHiddenDir.
int EAIsHiddenName(const char *szName);
// Appends the hidden folder names to the list: 0 or -1.
int EAHiddenDirListGet(PQLIBSZLIST *ppList);

// Native attributes of a path; "com.apple.ResourceFork" is the resource fork
// of a file on HFS+. The enumeration appends every name to the list, or
// empties it when the path has none (also when the path is missing): 0 or -1.
int EAXattrEnum(const char *szPath, PQLIBSZLIST *ppList);
// The value's length (only the length when cbValue is 0), or -1 with errno:
// ERANGE (QLIB_ERR_RESULT_TOO_LONG) for a buffer too small, ENODATA for an empty fork.
int EAXattrGet(const char *szPath, const char *szName, void *szValue, int cbValue);
// Flags: 1 create only (EEXIST), 2 replace only (ENODATA), 0 either. 0 or -1.
int EAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags);

QLIB_END_DECLS

#endif
