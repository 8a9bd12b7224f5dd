/*
 * Puts new content on the boot partition through /bin/cp, either by way of a temporary that is
 * renamed over the target or straight into the target. RemoveLeftReplacements clears the
 * temporaries that a cut left behind, matching them by name.
 */
#include "boot_replace.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_replace.h"
#include "file_sync.h"
#include "owned_ptr.h"
#include "path_parts.h"

namespace updt::boot {

namespace {

// What a replacement of `file` is made under: the name, a dot and six
// letters or digits; and ".new", which earlier runs used.
bool IsReplacementOf(const std::string &entry, const std::string &file)
{
    // The length test comes first: it keeps the index of the dot inside entry and leaves at least
    // one byte after it. For zImage, "zImage.aB3x9Z" and "zImage.new" match, "zImage.bak" does
    // not.
    if (entry.size() <= file.size() + 1 || entry.compare(0, file.size(), file) != 0 ||
        entry[file.size()] != '.') {
        return false;
    }
    const std::string tail = entry.substr(file.size() + 1);
    if (tail == "new") {
        return true;
    }
    return tail.size() == 6 &&
           tail.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
               std::string::npos;
}

}  // namespace

void RemoveLeftReplacements(const std::string &target)
{
    const std::string folder = kest::base::PathFolder(target);
    const std::string file = kest::base::PathName(target);
    kest::base::OwnedPtr<DIR, closedir> dir(opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    while (struct dirent *entry = readdir(dir.get())) {
        struct stat st;
        // The type is read without following links, so a folder or a link with such a name stays.
        if (IsReplacementOf(entry->d_name, file) &&
            fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            unlinkat(dirfd(dir.get()), entry->d_name, 0);
        }
    }
}

bool ReplaceByCopy(const std::string &source, const std::string &target,
                   const kest::core::RunOptions &options)
{
    struct stat old;
    kest::core::ReplaceOptions keep;
    // With no regular file at target there is no owner or mode to carry over.
    if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        keep.like = &old;
    }
    kest::core::Replacement replacement;
    if (!replacement.Begin(target, keep)) {
        return false;
    }
    // cp writes into the fresh temporary, which is root's own and nobody
    // else's to lay anything at.
    if (!kest::core::Run({"/bin/cp", "-f", source, replacement.TemporaryPath()}, options)
             .Succeeded()) {
        replacement.Abandon();
        return false;
    }
    return replacement.Commit() == kest::core::ReplaceStep::kDone;
}

bool WriteInPlace(const std::string &source, const std::string &target,
                  const kest::core::RunOptions &options)
{
    // A failed cp may already have changed target, so false does not mean that the old content is
    // still there.
    return kest::core::Run({"/bin/cp", "-f", source, target}, options).Succeeded() &&
           kest::core::SyncFile(target) && kest::core::SyncFolderOf(target);
}

}  // namespace updt::boot
