#include "file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "errno_keeper.h"
#include "file_io.h"
#include "file_stamp.h"
#include "file_sync.h"
#include "file_trust.h"
#include "tree_path.h"
#include "unique_fd.h"

namespace kest::core {

Replacement::~Replacement()
{
    Abandon();
}

bool Replacement::Begin(const std::string &target, const ReplaceOptions &options)
{
    Abandon();
    target_ = target;
    options_ = options;
    if (options.like != nullptr) {
        like_ = *options.like;
        options_.like = &like_;
    }
    // Beside the target, so that the rename stays inside one file system;
    // mkostemp creates it exclusively, so a planted link is never followed.
    // The folder is held: a user's folder on the way swapped for a link
    // meanwhile leads neither the temporary nor the rename elsewhere.
    folder_ = Folder();
    tempName_.clear();
    std::string name = target + ".XXXXXX";
    if (!target.empty() && target[0] == '/') {
        if (!OpenTreeParent(target, &folder_, &name_)) {
            return false;
        }
        name = HeldPath(folder_) + "/" + name_ + ".XXXXXX";
    }
    fd_ = mkostemp(&name[0], O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    if (folder_.Valid()) {
        tempName_ = name.substr(name.rfind('/') + 1);
        temp_ = target + tempName_.substr(name_.size());
    } else {
        temp_ = name;
    }
    return true;
}

bool Replacement::Place()
{
    // In a folder others can write, whatever they laid at the name is
    // exchanged out of the way rather than let stand.
    if (InSharedFolder(target_.c_str())) {
        // In a user's folder through the folder held (a path its log lines
        // show less readably): the user may have swapped it meanwhile.
        const uid_t owner = folder_.Valid() ? folder_.Stat().st_uid : 0;
        if (owner != 0 && owner != geteuid()) {
            const std::string held = HeldPath(folder_) + "/";
            return InstallShared(held + tempName_, held + name_);
        }
        return InstallShared(temp_, target_);
    }
    return folder_.Valid()
               ? renameat(folder_.Fd(), tempName_.c_str(), folder_.Fd(), name_.c_str()) == 0
               : rename(temp_.c_str(), target_.c_str()) == 0;
}

FILE *Replacement::Out()
{
    if (out_ == nullptr && fd_ >= 0) {
        out_ = fdopen(fd_, "w");
    }
    return out_;
}

ReplaceStep Replacement::Commit()
{
    if (fd_ < 0) {
        errno = EBADF;
        return ReplaceStep::kOpen;
    }
    bool ok = out_ == nullptr || (fflush(out_) == 0 && !ferror(out_));
    // Owner before mode (a change of owner clears set-id bits), both before
    // the sync: after a crash the new file is whole, with who may read it.
    if (options_.like != nullptr) {
        ok = ok && fchown(fd_, like_.st_uid, like_.st_gid) == 0 &&
             fchmod(fd_, like_.st_mode & 07777) == 0;
    } else {
        ok = ok && fchmod(fd_, options_.mode) == 0;
    }
    ok = ok && (!options_.writtenHere || StampAsWrittenHere(fd_));
    ok = ok && SyncDescriptor(fd_);
    int error = errno;
    // Kept for the status of the file once in place.
    base::UniqueFd kept(ok ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
    ok = ok && kept.Valid();
    error = ok ? error : errno;
    int closed = out_ != nullptr ? fclose(out_) : close(fd_);
    if (closed != 0 && ok) {
        ok = false;
        error = errno;
    }
    out_ = nullptr;
    fd_ = -1;
    if (!ok) {
        Abandon();
        errno = error;
        return ReplaceStep::kWrite;
    }
    if (!Place()) {
        Abandon();
        return ReplaceStep::kRename;
    }
    temp_.clear();
    if (fstat(kept.Get(), &placed_) != 0) {
        placed_ = {};
    }
    // Until its folder is synced, a power cut may bring the old file back
    // after the caller went on as if the new one were there.
    if (folder_.Valid() ? !SyncDescriptor(folder_.Fd()) : !SyncFolderOf(target_)) {
        return ReplaceStep::kWrite;
    }
    return ReplaceStep::kDone;
}

void Replacement::Abandon()
{
    base::ErrnoKeeper keep;
    if (out_ != nullptr) {
        fclose(out_);
    } else if (fd_ >= 0) {
        close(fd_);
    }
    out_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) {
        if (folder_.Valid()) {
            unlinkat(folder_.Fd(), tempName_.c_str(), 0);
        } else {
            unlink(temp_.c_str());
        }
        temp_.clear();
    }
}

ReplaceStep ReplaceFile(const std::string &path, std::string_view content,
                        const ReplaceOptions &options)
{
    Replacement replacement;
    if (!replacement.Begin(path, options)) {
        return ReplaceStep::kOpen;
    }
    if (!WriteAll(replacement.Fd(), content)) {
        // Abandon keeps errno of the failed write.
        replacement.Abandon();
        return ReplaceStep::kWrite;
    }
    return replacement.Commit();
}

}  // namespace kest::core
