#ifndef KEST_CORE_FILE_LINES_H
#define KEST_CORE_FILE_LINES_H

// What the settings-file readers and writers share: whole-line reading and
// the few line tests every one of them makes the same way.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace kest::core {

// Reads whole lines of any length, each with its newline when it has one.
class LineReader {
public:
    LineReader() = default;
    ~LineReader() { free(buf_); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // False at the end of the file and when reading fails (StoppedShort
    // tells them apart).
    bool Next(FILE *in)
    {
        len_ = getline(&buf_, &cap_, in);
        return len_ >= 0;
    }
    char *Data() const { return buf_; }
    size_t Size() const { return len_ < 0 ? 0 : static_cast<size_t>(len_); }
    // The line as text (up to a NUL it may hold).
    std::string Text() const { return std::string(buf_, strnlen(buf_, Size())); }
    // Copies the line byte for byte.
    bool WriteTo(FILE *out) const { return fwrite(buf_, 1, Size(), out) == Size(); }

private:
    char *buf_ = nullptr;
    size_t cap_ = 0;
    ssize_t len_ = -1;
};

// After Next gave false: whether reading stopped short of the end. getline
// reports a line it has no memory for as neither an error nor the end, and
// taking that for the end would cut a rewritten file there.
inline bool StoppedShort(FILE *in)
{
    return ferror(in) != 0 || feof(in) == 0;
}

// Calls visit(line) for each line of the file while it returns true. 0, or
// -1 with QLIB_ERR_OPEN_FAILED when the file cannot be opened, QLIB_ERR_READ_FAILED when reading
// failed.
template <typename Visit>
int ForEachLine(const char *path, Visit visit)
{
    FILE *in = FopenToRead(path);
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    LineReader line;
    bool more = true;
    while (more && line.Next(in)) {
        more = visit(line);
    }
    // A read error must not pass for the end of the file.
    bool failed = more && StoppedShort(in);
    fclose(in);
    if (failed) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return 0;
}

inline bool IsCommentLine(const char *line)
{
    return line[0] == '#' || line[0] == ';';
}

// A key, value or name holding a line break would add lines to the file.
inline bool HasLineBreak(const char *text)
{
    return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

// A key that reads back as itself: not empty, no "=" (the key would end
// there), no line break, and no "[" (a section header, or the end of the
// section for the readers), "#" or ";" (a comment) at its start.
inline bool IsWritableKey(const char *key)
{
    return key[0] != '\0' && strpbrk(key, "=\r\n") == nullptr && key[0] != '[' &&
           !IsCommentLine(key);
}

// The line without its trailing newline.
inline std::string WithoutNewline(std::string line)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// The line without its whole line end: "\n", "\r\n" or a last "\r".
inline std::string WithoutLineEnd(std::string line)
{
    line = WithoutNewline(line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Splits lines at their first "=" into trimmed key and value as the pair and
// section readers do (QLIBCStrSepPair), reusing one scratch list.
class PairSplitter {
public:
    PairSplitter() : list_(QLIBCSzListAlloc(512)) {}
    ~PairSplitter() { QLIBCSzListFree(list_); }
    PairSplitter(const PairSplitter &) = delete;
    PairSplitter &operator=(const PairSplitter &) = delete;

    // False (with QLIB_ERR_OUT_OF_MEMORY set) when the scratch list could not be made.
    bool Ready() const;
    // False when the line is no pair: no "=", or an empty key.
    bool Split(const char *line);
    const char *Key() const { return QLIBCSzListGet(list_, 0); }
    const char *Value() const { return QLIBCSzListGet(list_, 1); }

private:
    QLIBSZLIST *list_;
};

// The number (from 1) of the first line of the file that matches the pattern
// as QLIBCFileLineMatch says, the last one with flag 0x1, and the file
// rewound for a second pass. 0 when none does (QLIB_ERR_NOT_FOUND), -1 on a read error
// (QLIB_ERR_READ_FAILED).
long FindMatchingLine(FILE *in, const char *pattern, int flags);

// A new hash of the pairs of the first section of that name, which the
// caller frees; null when it cannot be read or the section is missing or
// empty (QLIB_ERR_SECTION_EMPTY).
QLIBSZHASH *ReadSection(const char *file, const char *section);

// Refuses (QLIB_ERR_BAD_PARAMETER) a hash of pairs to write whose keys are not writable
// (IsWritableKey) or whose values hold a line break; empty keys are passed
// over when the writer skips them. 0, or -1 with the code set.
enum class EmptyKeys { kRefused, kPassedOver };
int CheckHashPairs(const QLIBSZHASH *hash, EmptyKeys empty = EmptyKeys::kRefused);

}  // namespace kest::core

#endif
