#ifndef KEST_STORAGE_VSPACE_LAYER_FILE_H
#define KEST_STORAGE_VSPACE_LAYER_FILE_H

// How the layer status file's lines are read, and the walks over the layer
// table, shared by the status-file functions and the primitives.

#include <cstdio>
#include <string>

#include "kest_vspace.h"

namespace kest::storage::vspace {

// A stream on a fixed name of /tmp by the open flags of an fopen mode, judged
// through its descriptor (file_trust.h): a read takes only root's own file;
// a write that creates ("w", "a") writes root's own file with one name in
// place, else a fresh file of root's (0644) put in the place of whatever
// stands there; an update ("r+") takes only root's own file with one name.
// Never through a link, never waiting on a FIFO. Null with errno.
FILE *OpenShared(const char *path, int flags, const char *mode);

// Whether root's own status file stands at its name. Anything else there
// (logged) holds no layer, as no file does.
bool StatusFileStands();

// A line as the lookup by device path reads it: the key before the first
// `="`, the entry from there to the line's last double quote, and the SPACE
// item's value, up to the first comma after it. False for a line lacking
// any of them.
struct KeyedLine {
    std::string key;
    std::string entry;
    std::string space;
};
bool ReadKeyedLine(const std::string &line, KeyedLine &out);

// A line as the scans of the whole file read it: the entry from two
// characters after the first "=" to the closing double quote (the rest of
// the line when there is none). False for a line without "=".
bool ReadEntryOfLine(const std::string &line, std::string &entry);

// The entries of the status file, one line after the other, under the
// file's exclusive lock; each is parsed into a hash of its own.
class EntryScan {
public:
    // Opens the file (QLIB_ERR_OUT_OF_MEMORY, or QLIB_ERR_OPERATION when it cannot be opened).
    // Check Ok().
    EntryScan();
    ~EntryScan();
    EntryScan(const EntryScan &) = delete;
    EntryScan &operator=(const EntryScan &) = delete;

    bool Ok() const { return file_ != nullptr; }

    enum Step {
        kEntry,   // Hash() holds the line's items
        kBroken,  // the line's entry did not parse (logged)
        kEnd,
    };
    Step Next();
    const QLIBSZHASH *Hash() const { return hash_; }

private:
    FILE *lock_ = nullptr;
    FILE *file_ = nullptr;
    PQLIBSZHASH hash_ = nullptr;
};

// The rows of the table in use, bottom first.
int RowCount();
const VSPACE_LAYER_IMPL &Row(int index);
// The index of the type's row, or -1.
int RowIndex(int type);

// The hash's value of a row, or null.
const char *ValueOf(const QLIBSZHASH *hash, const VSPACE_LAYER_IMPL &row);
// Present and not empty.
bool HasDevice(const QLIBSZHASH *hash, const VSPACE_LAYER_IMPL &row);

// Copies text into a caller's buffer of cbBuf bytes (nothing for cbBuf <= 0).
void CopyOut(const char *text, char *buf, int cbBuf);

}  // namespace kest::storage::vspace

#endif
