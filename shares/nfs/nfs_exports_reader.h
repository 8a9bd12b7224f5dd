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
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "kest_nfs.h"

namespace kest::shares::nfs {

// An entry's flavours: each at most once, so as many as there are, in a
// room of their own.
class FlavorList {
public:
    void clear() { count_ = 0; }
    void push_back(const KEST_NFS_FLAVOR *flavor)
    {
        if (count_ < KEST_NFS_SEC_MAX) {
            items_[count_++] = flavor;
        }
    }
    const KEST_NFS_FLAVOR *const *begin() const { return items_; }
    const KEST_NFS_FLAVOR *const *end() const { return items_ + count_; }

private:
    const KEST_NFS_FLAVOR *items_[KEST_NFS_SEC_MAX] = {};
    size_t count_ = 0;
};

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
    FlavorList flavors;
};

class ExportsReader {
public:
    ExportsReader() = default;
    explicit ExportsReader(std::string_view text) : text_(text) {}

    // The entries of the text's next line that has any, in place of what
    // `entries` held: false at the end of the text, or at a line that does
    // not parse (Failed() then tells so).
    bool NextEntries(std::vector<Entry> &entries);
    bool Failed() const { return failed_; }

private:
    // A line's entries onto `entries`: false when it does not parse (then
    // none of them).
    bool ParseLine(std::string_view line, std::vector<Entry> &entries);
    // A client's options over an entry; `plain` when the entry has only
    // the defaults (and its path and host), whose result is kept for the
    // next client with the same options: most clients of a file have them.
    bool ClientOptions(std::string_view options, bool plain, Entry &entry);
    std::string_view text_;
    size_t at_ = 0;
    bool failed_ = false;
    std::string joined_;
    // A line's words, and the texts of those that needed their quotes taken
    // out (which the words point into), kept from line to line.
    std::vector<std::string_view> words_;
    std::deque<std::string> unquoted_;
    bool haveLast_ = false;
    std::string lastOptions_;
    bool lastParsed_ = false;
    Entry lastEntry_;
};

// The options of one client ("rw,sync,...") over the entry's defaults:
// false for a value that does not parse.
bool ParseOptions(std::string_view options, Entry &entry);

// The entry as the record the writer and the rule mappings take; the
// record points into the entry, which must outlive it unchanged.
void ToRecord(Entry &entry, KEST_NFS_EXPORTENT *record);
// The same over a record that this filled before, its path taking
// `pathBytes` bytes (0 for a zeroed record; updated): it ends up the same to
// the byte, but of the path's room it clears only what the last path took.
void RecordInPlace(Entry &entry, KEST_NFS_EXPORTENT *record, size_t &pathBytes);

// The state behind the reader's three calls: one file at a time per process,
// read a line at a time as the entries are asked for.
struct ReaderState {
    std::string text;  // keeps its room from file to file
    ExportsReader reader;
    std::vector<Entry> line;
    size_t next = 0;
    bool failed = false;
    KEST_NFS_EXPORTENT record = {};
    size_t recordPathBytes = 0;

    // For another file: all but the text's room as new.
    void Reset();
};
ReaderState &State();

}  // namespace kest::shares::nfs

#endif
