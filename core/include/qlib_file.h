#ifndef KEST_CORE_QLIB_FILE_H
#define KEST_CORE_QLIB_FILE_H

// Settings files: key=value lines (the value may be in double quotes),
// optional "[section]" headers, comment lines beginning with "#" or ";".
// Readers never change a file; writers replace it whole through a synced
// temporary file renamed over it, keeping its owner and mode. None of them
// takes a lock: callers sharing a file take its lock (qlib_lock.h) around
// their read-modify-write.

#include <stddef.h>
#include <stdio.h>

#include "qlib_defs.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

// Line-match flags.
#define QLIB_FILE_MATCH_LAST 0x1      // the last matching line, not the first
#define QLIB_FILE_MATCH_PREFIX 0x2    // the pattern begins the line
#define QLIB_FILE_MATCH_SUFFIX 0x4    // the pattern ends the line's text
#define QLIB_FILE_ENUM_DIRS 0x40      // directory listing: directories
#define QLIB_FILE_ENUM_FILES 0x80     // directory listing: regular files
#define QLIB_FILE_INSERT_AFTER 0x200  // line insertion after the match
#define QLIB_FILE_MATCH_NOCASE 0x400  // compare upper-cased

QLIB_BEGIN_DECLS

// ---- Readers ----

// The value's length + 1 (copied when it fits into cbValue bytes; a null
// buffer with size 0 only measures), 0 when the key is absent (QLIB_ERR_NOT_FOUND), or -1
// (QLIB_ERR_BUFFER_TOO_SMALL when it does not fit). Flag 0x1: the last line with a value wins.
int QLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                         int flags);
// 1 when the key's value equals szExpected ignoring ASCII case, 0 when not,
// defaultValue when the key is absent.
int QLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpected,
                           int defaultValue);
// 1 when the line is not a comment and its trimmed key equals szKey. Cuts the
// line at its first "=".
int QLIBCFileLineKeyMatch(char *szLine, const char *szKey);
// Every key=value line of the file into the hash (sections ignored, the last
// duplicate wins). The hash's item count, or -1.
int QLIBCFileGetPair(const char *szFile, QLIBSZHASH **ppHash);
// The key<separator>value pairs of the file; with a wanted list only those
// keys, the first occurrence of each. The hash's item count, or -1.
int QLIBCFileGetKeys(const char *szFile, const QLIBSZLIST *pWanted, QLIBSZHASH **ppHash,
                     const char *szSep);
// The pairs of the first section of that name. The hash's item count, or -1.
int QLIBCFileGetSection(const char *szFile, const char *szSection, QLIBSZHASH **ppHash);
// One value of a section, cut to cbValue. 0, or -1 (QLIB_ERR_SECTION_EMPTY missing or empty
// section, QLIB_ERR_NOT_FOUND missing key).
int QLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             char *szValue, int cbValue);
// Pushes every section name in file order. The list's item count, or -1.
int QLIBCFileEnumSection(const char *szFile, QLIBSZLIST **ppList);
// 1 when the line begins with "[" and its last non-blank character is "]".
int QLIBCFileIsSectionLine(const char *szLine, size_t cbLine);
// 1 when the line is "[szSection]" followed only by white space, else 0; -1
// (QLIB_ERR_BAD_PARAMETER) for null arguments.
int QLIBCFileMatchSection(const char *szLine, size_t cbLine, const char *szSection);
// 1 when the non-comment line holds the pattern as the flags say, else 0.
int QLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags);
// The first (flag 0x1: last) matching line without its newline: its length +
// 1, 0 when none matches (QLIB_ERR_NOT_FOUND), or -1 (QLIB_ERR_BUFFER_TOO_SMALL when it does not
// fit).
int QLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf, int flags);
// Pushes the file in pieces of at most 1023 bytes, each with its newline
// when it has one. 0 or -1.
int QLIBCFileReadLines(const char *szFile, QLIBSZLIST **ppList);
// Pushes the names of the directory's entries (links followed) of the kinds
// the flags select, matching the pattern when one is given. The list's item
// count, or -1.
int QLIBCFileEnumDir(const char *szDir, const char *szPattern, QLIBSZLIST **ppList, int flags);
// 1 when the path is absolute, longer than "/" and a directory.
int QLIBCFileCheckDir(const char *szPath);
// 1 when the path names a regular file (links followed).
int QLIBCFileExist(const char *szPath);
// 1 when the write format is null or a key line: "%s", "=", "%s" and "\n" in
// that order, and no conversion but those two "%s" ("%%" aside). Else 0
// (QLIB_ERR_BAD_FORMAT).
int QLIBIFileCheckFormat(const char *szFormat);

// ---- Writers ----
// Formats take the key, then the value; null means "%s=%s\n". A format with
// any conversion but those two "%s" is refused; the section writers also
// want a key line (QLIBIFileCheckFormat). Refused as well, so that what is
// written reads back as written: values, lines and section names holding CR
// or LF, and keys that are empty, hold "=", CR or LF, or begin with "[", "#"
// or ";" (read back, such a key is another key, ends a section or is a
// comment). Every refusal is QLIB_ERR_BAD_PARAMETER, before the file is touched.
// The appenders (QLIBCFileAddLine without a pattern and with 0x200,
// QLIBCFileAddSection) write in place; when that fails, the file is cut back
// to what it was.

// Replaces the first line of the key (its key text kept as written), drops
// later ones, or appends the pair; creates a missing file. 1 or -1.
int QLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat);
// Drops every line of the key: their number, 0 when none (QLIB_ERR_NOT_FOUND, file
// unchanged), or -1.
int QLIBCFileRemoveKey(const char *szFile, const char *szKey);
// One pass: lines of keys in pRemove are dropped, lines of keys in pSet
// rewritten, the rest of pSet appended (an empty key in pSet is passed
// over). Keys acted on are struck from their hash. The number of lines set,
// removed or appended, or -1.
int QLIBCFileSetKeys(const char *szFile, QLIBSZHASH *pSet, QLIBSZHASH *pRemove,
                     const char *szFormat);
// Inserts szLine before the first (0x1: last) line matching the pattern, or
// after it with 0x200; without a pattern at the top, or appended with 0x200.
// 1, 0 when the pattern matches nothing (QLIB_ERR_NOT_FOUND), or -1.
int QLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags);
// Replaces the first (0x1: last) matching line by szLine, or removes it when
// szLine is null. 1, 0 when nothing matches (QLIB_ERR_NOT_FOUND), or -1.
int QLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szLine, int flags);
// Appends "[szSection]" and the hash's pairs. 1, 0 when the section exists
// already, or -1.
int QLIBCFileAddSection(const char *szFile, const char *szSection, const QLIBSZHASH *pHash,
                        const char *szFormat);
// Replaces every section of that name (header and pairs; comments and other
// lines stay, after the new pairs) by "[szNewName or szSection]" and the
// hash's pairs. 1, 0 when the section does not exist (QLIB_ERR_NOT_FOUND), or -1.
int QLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                        const QLIBSZHASH *pHash, const char *szFormat);
// Drops every section of that name as QLIBCFileSetSection replaces it.
int QLIBCFileRemoveSection(const char *szFile, const char *szSection);
// Sets one key inside an existing, non-empty section. 0, or -1 (QLIB_ERR_SECTION_EMPTY).
int QLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             const char *szValue, const char *szFormat);
// A new unique file from a template ending "XXXXXX" (rewritten with the
// name), open for writing; null on failure.
FILE *QLIBCFileTempfileOpen(char *szTemplate);
// Creates an empty file unless the path is a regular file already. 0 or -1.
int QLIBCFileTouch(const char *szPath);
// remove, rename and unlink; they set no error code.
int QLIBCFileRemove(const char *szPath);
int QLIBCFileRename(const char *szOld, const char *szNew);
int QLIBCFileUnlink(const char *szPath);

QLIB_END_DECLS

#endif
