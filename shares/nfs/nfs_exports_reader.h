#ifndef KEST_SHARES_NFS_EXPORTS_READER_H
#define KEST_SHARES_NFS_EXPORTS_READER_H

// Our reader of the exports(5) syntax: a path (quoted when it holds blanks,
// octal escapes "\ooo" anywhere), optionally "-options" for the clients
// that give none, then clients each with optional "(options)"; a line ending
// in a backslash goes on on the next; "#" begins a comment. A path without
// clients is exported to "*". Options it does not know are passed over;
// anything it cannot take apart (an open quote or parenthesis, a bad number,
// a path or client too long for an entry) makes the file unreadable.

#include <cstdio>
#include <string>
#include <vector>

#include "kest_nfs.h"

namespace kest::shares::nfs {

struct Entry {
    std::string path;
    std::string host;
    int32_t flags = KEST_NFS_EXP_READONLY | KEST_NFS_EXP_ROOTSQUASH | KEST_NFS_EXP_NOSUBTREECHECK;
    int32_t anonUid = 65534;
    int32_t anonGid = 65534;
    std::vector<int32_t> squashUids;  // pairs
    std::vector<int32_t> squashGids;
    int32_t fsid = 0;
    bool hasMountPoint = false;
    std::string mountPoint;
    int32_t fsLocMethod = KEST_NFS_FSLOC_NONE;
    std::string fsLocData;
    bool hasUuid = false;
    std::string uuid;
    std::vector<const KEST_NFS_FLAVOR *> flavors;
};

class ExportsReader {
public:
    // Reads a whole exports text; false when some line does not parse (the
    // entries before it are kept).
    bool Parse(const std::string &text);
    const std::vector<Entry> &Entries() const { return entries_; }

private:
    bool ParseLine(const std::string &line);
    std::vector<Entry> entries_;
};

// The options of one client ("rw,sync,...") over the entry's defaults:
// false for a value that does not parse.
bool ParseOptions(const std::string &options, Entry &entry);

// The entry as the record the writer and the rule mappings take; the
// record points into the entry, which must outlive it unchanged.
void ToRecord(Entry &entry, KEST_NFS_EXPORTENT *record);

// The state behind the reader's three calls: one file at a time per process.
struct ReaderState {
    std::vector<Entry> entries;
    size_t next = 0;
    bool failed = false;
    Entry current;
    KEST_NFS_EXPORTENT record = {};
};
ReaderState &State();

}  // namespace kest::shares::nfs

#endif
