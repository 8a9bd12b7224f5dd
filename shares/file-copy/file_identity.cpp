// Telling a file from itself changed, and the record of what a copy read.

#include <algorithm>
#include <sys/stat.h>

#include "file_copy_steps.h"

namespace kest::shares::copy {

// The change time is kept beside the modification time: a program can set the latter back after a
// write, but the former still moves.
FileIdentity IdentityOf(const struct stat &st)
{
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(st.st_dev);
    identity.inode = static_cast<uint64_t>(st.st_ino);
    identity.size = static_cast<int64_t>(st.st_size);
    identity.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    identity.modifiedNs = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    identity.changed = static_cast<int64_t>(st.st_ctim.tv_sec);
    identity.changedNs = static_cast<uint32_t>(st.st_ctim.tv_nsec);
    return identity;
}

bool operator==(const FileIdentity &a, const FileIdentity &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.modifiedNs == b.modifiedNs && a.changed == b.changed &&
           a.changedNs == b.changedNs;
}

// On failure *identity is left as it was and errno is that of fstat.
bool IdentityOfFd(int fd, FileIdentity *identity)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    *identity = IdentityOf(st);
    return true;
}

CopiedFiles::Entry CopiedFiles::EntryOf(const FileIdentity &identity)
{
    // FNV-1a over the fields but the inode, which is the entry's key.
    uint64_t digest = 14695981039346656037ull;
    // Takes eight bytes of each value, lowest first, also for the 32-bit nanoseconds. The digest
    // depends on the order of the calls below, so entries compare only when all were mixed in the
    // same order.
    auto mix = [&digest](uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            digest = (digest ^ ((value >> (8 * i)) & 0xff)) * 1099511628211ull;
        }
    };
    mix(identity.device);
    mix(static_cast<uint64_t>(identity.size));
    mix(static_cast<uint64_t>(identity.modified));
    mix(identity.modifiedNs);
    mix(static_cast<uint64_t>(identity.changed));
    mix(identity.changedNs);
    return Entry{identity.inode, digest};
}

// Appending is cheap and leaves the order to the next Holds; the same identity added twice does no
// harm to the search.
void CopiedFiles::Add(const FileIdentity &identity)
{
    entries_.push_back(EntryOf(identity));
    sorted_ = false;
}

// Sorts once after a run of Adds, then searches in logarithmic time. Although const, it may
// reorder entries_, so threads sharing one record need a lock of their own. A match means the same
// inode and the same 64-bit digest, not a comparison field by field.
bool CopiedFiles::Holds(const FileIdentity &identity) const
{
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end());
        sorted_ = true;
    }
    return std::binary_search(entries_.begin(), entries_.end(), EntryOf(identity));
}

// Both records get the same relative path, so a folder of the source and its copy are found under
// one key.
void CopiedFiles::AddFolder(const std::string &relative, const struct stat &source,
                            const struct stat &copy)
{
    sources_.Add(relative, source);
    copies_.Add(relative, copy);
}

}  // namespace kest::shares::copy
