/*
 * Shared ground for reading the layer status file: opening it, splitting its lines, walking its
 * entries and looking up rows of the layer table. EntryScan holds the exclusive lock from its
 * constructor to its destructor, so a caller should keep it short. Next() refills a single hash,
 * so values taken from it must be used or copied before the next call or the end of the scan.
 */
#include "vspace_layer_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "errno_keeper.h"
#include "file_io.h"
#include "file_trust.h"
#include "line_reader.h"
#include "unique_fd.h"

namespace kest::storage::vspace {

// Chooses the opener by the flags: one for modes that create, one for plain reading, and OpenOwned
// for "r+", which needs an existing file. Null on failure, with errno for the caller to report.
FILE *OpenShared(const char *path, int flags, const char *mode)
{
    const int access = flags & O_ACCMODE;
    kest::base::UniqueFd fd;
    if ((flags & O_CREAT) != 0) {
        fd.Reset(kest::core::OpenSharedWrite(path, access | (flags & (O_TRUNC | O_APPEND))));
    } else if (access == O_RDONLY) {
        fd.Reset(kest::core::OpenSharedRead(path));
    } else {
        fd.Reset(kest::core::OpenOwned(path, access));
        // ELOOP is what open gives for a link it will not follow; as EPERM it reads like the other
        // cases of a file that is not root's own.
        if (!fd.Valid() && errno == ELOOP) {
            errno = EPERM;
        }
    }
    if (!fd.Valid()) {
        return nullptr;
    }
    FILE *file = fdopen(fd.Get(), mode);
    if (file == nullptr) {
        // Closing the descriptor may change errno, and the caller reports the one from fdopen.
        kest::base::ErrnoKeeper keep;
        fd.Reset();
        return nullptr;
    }
    // The stream owns the descriptor from here; keeping it in fd as well would close it twice.
    fd.Release();
    return file;
}

bool StatusFileStands()
{
    kest::base::UniqueFd fd(kest::core::OpenSharedRead(VSPACE_LAYER_STATUS_FILE));
    // Only a file that is not root's own is logged; a missing one is an ordinary state.
    if (!fd.Valid() && errno == EPERM) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] is not root's own file: it holds no layer",
                 VSPACE_LAYER_STATUS_FILE);
    }
    return fd.Valid();
}

bool ReadKeyedLine(const std::string &line, KeyedLine &out)
{
    size_t open = line.find("=\"");
    if (open == std::string::npos) {
        return false;
    }
    size_t start = open + 2;
    // The last quote closes the entry, so quotes inside it are kept. In k="a the last quote is the
    // opening one, at 2, before start at 3, and the line is refused.
    size_t close = line.rfind('"');
    size_t space = line.find(VSPACE_KEY_SPACE ":", start);
    if (close == std::string::npos || close < start || space == std::string::npos) {
        return false;
    }
    // sizeof counts the terminating zero, which makes up for the colon: a name of five letters
    // gives 6.
    size_t value = space + sizeof VSPACE_KEY_SPACE;
    size_t comma = line.find(',', value);
    // The device ends at a comma, so a line with nothing after its SPACE item does not match.
    if (comma == std::string::npos) {
        return false;
    }
    out.key = line.substr(0, open);
    out.entry = line.substr(start, close - start);
    out.space = line.substr(value, comma - value);
    return true;
}

// Laxer than ReadKeyedLine: it asks only for an equals sign and takes the character after it as
// the opening quote, unchecked.
bool ReadEntryOfLine(const std::string &line, std::string &entry)
{
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    size_t start = equals + 2;
    if (start >= line.size()) {
        entry.clear();
        return true;
    }
    size_t close = line.rfind('"');
    // k="a:1" gives start 3, close 6 and the entry a:1; without the closing quote the entry runs
    // to the end of the line.
    size_t end = close != std::string::npos && close >= start ? close : line.size();
    entry = line.substr(start, end - start);
    return true;
}

EntryScan::EntryScan()
{
    constexpr int kHashSize = 1024;
    hash_ = QLIBCSzHashAlloc(kHashSize);
    if (hash_ == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return;
    }
    file_ = KESTVirtualSpaceLayerOpen(&lock_, "r");
    // A failed open has already given the lock back, so the destructor has only the hash to free.
    if (file_ == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
    }
}

EntryScan::~EntryScan()
{
    if (file_ != nullptr) {
        // Closing also unlocks, and makes no archive since the file was opened for reading.
        KESTVirtualSpaceLayerClose(file_, &lock_);
    }
    QLIBCSzHashFree(hash_);
}

EntryScan::Step EntryScan::Next()
{
    std::string line;
    std::string entry;
    while (kest::base::ReadLine(file_, &line)) {
        if (!ReadEntryOfLine(line, entry)) {
            continue;
        }
        // Names of the line before would otherwise show up in this entry.
        QLIBCSzHashClear(hash_);
        if (KESTVirtualSpaceLayerEntryParse(entry.c_str(), &hash_) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to parse config entry: [%s] " QLIB_ERR_FMT,
                     entry.c_str(), QLIB_ERR_ARGS);
            // The hash may hold the items before the bad one; the next call goes on with the
            // following line.
            return kBroken;
        }
        return kEntry;
    }
    return kEnd;
}

int RowCount()
{
    int count = 0;
    // The table ends at a row of type 0; a null table has no rows.
    while (gpKestVSpaceLayers != nullptr && gpKestVSpaceLayers[count].type != 0) {
        ++count;
    }
    return count;
}

const VSPACE_LAYER_IMPL &Row(int index)
{
    // The index is not checked: it must lie from 0 to RowCount() - 1.
    return gpKestVSpaceLayers[index];
}

int RowIndex(int type)
{
    for (int i = 0, count = RowCount(); i < count; ++i) {
        if (Row(i).type == type) {
            return i;
        }
    }
    return -1;
}

const char *ValueOf(const QLIBSZHASH *hash, const VSPACE_LAYER_IMPL &row)
{
    return row.szName != nullptr ? QLIBCSzHashGetValue(hash, row.szName) : nullptr;
}

bool HasDevice(const QLIBSZHASH *hash, const VSPACE_LAYER_IMPL &row)
{
    const char *value = ValueOf(hash, row);
    return value != nullptr && value[0] != '\0';
}

void CopyOut(const char *text, char *buf, int cbBuf)
{
    if (buf != nullptr && cbBuf > 0) {
        // Text too long is cut to cbBuf - 1 characters without an error: "/dev/abc" in 5 bytes
        // becomes "/dev".
        snprintf(buf, static_cast<size_t>(cbBuf), "%s", text != nullptr ? text : "");
    }
}

}  // namespace kest::storage::vspace
