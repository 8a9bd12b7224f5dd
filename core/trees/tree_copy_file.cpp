// One file copied between two folders' descriptors, put in its place whole:
// a fresh file beside the name, synced, renamed over it.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "byte_copy.h"
#include "file_sync.h"
#include "tree_path.h"
#include "tree_read_check.h"
#include "tree_steps.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

// Only a name already taken uses up a try; another error ends the copy at once.
constexpr int kFreshNameTries = 16;

// Data, owner, mode and times of the source onto the fresh file.
bool WriteCopy(int in, const struct stat &before, int out, const FileCopyAt &how, int *err)
{
    struct stat after;
    if (!CopyBytes(in, out).Done()) {
        *err = errno;
        return false;
    }
    // Looked at again after the last byte: a source changed during the read would give a mix of
    // old and new, so it fails with ESTALE.
    if (fstat(in, &after) != 0 || !tree::SameAsRead(before, after)) {
        *err = ESTALE;
        return false;
    }
    // Taken from before the read, which may itself have moved the access time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    const mode_t mode = how.mode != 0 ? how.mode : before.st_mode;
    // The order matters: a change of owner can clear the set-id bits, so the mode follows it; the
    // times come after the data, whose writing sets them; the sync is last, to cover all of it.
    if ((how.keepOwner && geteuid() == 0 && fchown(out, before.st_uid, before.st_gid) != 0) ||
        fchmod(out, mode & 07777) != 0 || futimens(out, times) != 0 ||
        (how.sync && !SyncDescriptor(out))) {
        *err = errno;
        return false;
    }
    return true;
}

}  // namespace

bool CopyFileAt(const Folder &from, const char *name, const Folder &to, const char *toName,
                const FileCopyAt &how)
{
    struct stat st;
    if (!from.StatChild(name, &st)) {
        return tree::Refused(from.Path(), name, errno, "copy");
    }
    if (!S_ISREG(st.st_mode)) {
        return tree::Refused(from.Path(), name, S_ISLNK(st.st_mode) ? ELOOP : EINVAL, "copy");
    }
    base::UniqueFd in(from.OpenFileAs(name, O_RDONLY, NodeIdOf(st)));
    struct stat before;
    if (!in.Valid()) {
        return false;
    }
    if (fstat(in.Get(), &before) != 0) {
        return tree::Refused(from.Path(), name, errno, "stat");
    }
    struct stat there;
    // Asked before any data is copied, as a file cannot be renamed over a folder. A missing name
    // is no obstacle.
    if (to.StatChild(toName, &there) && S_ISDIR(there.st_mode)) {
        return tree::Refused(to.Path(), toName, EISDIR, "copy");
    }
    std::string fresh;
    base::UniqueFd out;
    for (int tries = 0; tries < kFreshNameTries && !out.Valid(); ++tries) {
        fresh = FreshTreeName();
        // Open to the owner alone until WriteCopy sets the final mode.
        out.Reset(to.OpenFile(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!out.Valid() && errno != EEXIST) {
            return false;
        }
    }
    if (!out.Valid()) {
        return tree::Refused(to.Path(), toName, EEXIST, "copy");
    }
    int err = 0;
    bool placed = WriteCopy(in.Get(), before, out.Get(), how, &err);
    out.Reset();
    if (placed && !to.Rename(fresh.c_str(), to, toName, 0)) {
        placed = false;
        err = errno;
    }
    // The error was kept in err, since removing the fresh file may change errno.
    if (!placed) {
        to.RemoveFile(fresh.c_str());
        return tree::Refused(to.Path(), toName, err, "copy");
    }
    if (how.read != nullptr) {
        *how.read = before;
    }
    // The rename lasts only once the folder is synced too. A false from here comes with the copy
    // already in place.
    return !how.sync || to.Sync();
}

}  // namespace kest::core
