// The record of what a copy read.

#include <algorithm>
#include <sys/stat.h>

#include "file_copy_steps.h"

namespace kest::shares::copy {

// Reduces a stamp to its inode and one 64-bit digest. Add and Holds both come through here, so a
// file whose size or times changed after it was added is not expected to match its old entry.
CopiedFiles::Entry CopiedFiles::EntryOf(const core::FileStamp &stamp)
{
    // FNV-1a over the fields but the inode, which is the entry's key.
    uint64_t digest = 14695981039346656037ull;
    auto mix = [&digest](uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            digest = (digest ^ ((value >> (8 * i)) & 0xff)) * 1099511628211ull;
        }
    };
    mix(stamp.dev);
    mix(static_cast<uint64_t>(stamp.size));
    mix(static_cast<uint64_t>(stamp.mtimeSec));
    mix(static_cast<uint64_t>(stamp.mtimeNsec));
    mix(static_cast<uint64_t>(stamp.ctimeSec));
    mix(static_cast<uint64_t>(stamp.ctimeNsec));
    return Entry{stamp.ino, digest};
}

void CopiedFiles::Add(const core::FileStamp &stamp)
{
    entries_.push_back(EntryOf(stamp));
    sorted_ = false;
}

bool CopiedFiles::Holds(const core::FileStamp &stamp) const
{
    // Sorting waits for the first lookup after an Add, so a run of adds costs one sort. The binary
    // search relies on this order, which is why Add clears the flag.
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end());
        sorted_ = true;
    }
    return std::binary_search(entries_.begin(), entries_.end(), EntryOf(stamp));
}

void CopiedFiles::AddFolder(const std::string &relative, const struct stat &source,
                            const struct stat &copy)
{
    // Both records use the same relative path, so a source folder and its copy can be paired.
    sources_.Add(relative, source);
    copies_.Add(relative, copy);
}

}  // namespace kest::shares::copy
