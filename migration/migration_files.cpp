/*
 * Replaces settings files by rename, so a reader finds either the old content or the new.
 * Replacement covers a single file through Begin, writes to Out and Commit, with Abandon as the
 * shared clean-up for failures, reuse and destruction. MarkedRewrite adds a mark kept in the
 * system settings; the mark and the staged copy together tell a later Begin how far an earlier run
 * got.
 */
#include "migration_files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>


#include "qlib_file.h"

namespace kest::migration {

// A check result other than 1 counts as not marked, so the step runs.
bool MarkedDone(const char *markKey)
{
    return QLIBCFileCheckKeyValue(kSystemSettings, markKey, "yes", 0) == 1;
}

int MarkDone(const char *markKey)
{
    return QLIBCFileSetKeyValue(kSystemSettings, markKey, "yes", kQuotedPair) < 0 ? -1 : 0;
}

Replacement::~Replacement()
{
    Abandon();
}

int Replacement::Begin(const std::string &target, const struct stat *like)
{
    Abandon();
    target_ = target;
    std::string name = target + ".XXXXXX";
    out_ = QLIBCFileTempfileOpen(&name[0]);
    if (out_ == nullptr) {
        return -1;
    }
    // Stored only once the file exists, so Abandon does not unlink a name that was never created.
    temp_ = name;
    // The owner is set before the mode because changing the owner can clear the set-user-ID and
    // set-group-ID bits.
    if (like != nullptr &&
        (fchown(fileno(out_), like->st_uid, like->st_gid) != 0 ||
         fchmod(fileno(out_), like->st_mode & 07777) != 0)) {
        // Abandon closes and unlinks, which may overwrite the errno the caller needs.
        int saved = errno;
        Abandon();
        errno = saved;
        return -1;
    }
    return 0;
}

int Replacement::Commit()
{
    if (out_ == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on an incomplete file.
    bool ok = fflush(out_) == 0 && !ferror(out_) && fsync(fileno(out_)) == 0;
    int saved = ok ? 0 : errno;
    if (fclose(out_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // fclose ends the stream even when it fails, so the pointer is cleared on both paths and not
    // closed twice.
    out_ = nullptr;
    if (ok && rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp_.c_str());
        temp_.clear();
        errno = saved;
        return -1;
    }
    // The temporary name is now the target itself; clearing it leaves the destructor nothing to
    // unlink.
    temp_.clear();
    return 0;
}

void Replacement::Abandon()
{
    if (out_ != nullptr) {
        fclose(out_);
        out_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

namespace {

// The whole of a file's bytes into a new file of its owner and mode.
bool CopyFile(const std::string &from, const std::string &to)
{
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat info;
    int out = fstat(in, &info) == 0 && S_ISREG(info.st_mode)
                  ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                  : -1;
    bool ok = out >= 0 && fchown(out, info.st_uid, info.st_gid) == 0 && fchmod(out, info.st_mode & 07777) == 0;
    char buffer[8192];
    for (ssize_t got; ok && (got = read(in, buffer, sizeof buffer)) != 0;) {
        // A short write counts as failure, and the partial copy is unlinked below.
        ok = got > 0 && write(out, buffer, static_cast<size_t>(got)) == got;
    }
    ok = ok && fsync(out) == 0;
    int saved = errno;
    close(in);
    if (out >= 0) {
        close(out);
        if (!ok) {
            unlink(to.c_str());
        }
    }
    errno = saved;
    return ok;
}

// Makes a rename in the folder survive a power cut.
void SyncFolderOf(const std::string &path)
{
    // For "/etc/kestinfo.conf" this gives "/etc/"; without a slash, npos + 1 wraps to 0 and the
    // empty result becomes ".".
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

MarkedRewrite::MarkedRewrite(const char *path, const char *markKey)
    : path_(path), staged_(std::string(path) + ".migrating"), mark_(markKey)
{
}

MarkedRewrite::~MarkedRewrite()
{
    if (!marked_) {
        unlink(staged_.c_str());
    }
}

int MarkedRewrite::Begin()
{
    struct stat info;
    if (MarkedDone(mark_)) {
        marked_ = true;
        if (lstat(staged_.c_str(), &info) != 0) {
            return 1;
        }
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        if (rename(staged_.c_str(), path_.c_str()) != 0) {
            return -1;
        }
        SyncFolderOf(path_);
        return 1;
    }
    // CopyFile creates its output exclusively, so a leftover copy has to go first; its absence is
    // fine.
    if (unlink(staged_.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    if (!CopyFile(path_, staged_)) {
        return errno == ENOENT ? 1 : -1;
    }
    return 0;
}

int MarkedRewrite::Commit()
{
    // Were the rename first, a cut before the mark would make the next run apply the change twice.
    // If marking fails, marked_ stays false and the destructor drops the copy.
    if (MarkDone(mark_) < 0) {
        return -1;
    }
    marked_ = true;
    if (rename(staged_.c_str(), path_.c_str()) != 0) {
        return -1;
    }
    SyncFolderOf(path_);
    return 0;
}

}  // namespace kest::migration
