#include "file_rewrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace kest::core {

namespace {

// Makes the rename itself survive a power cut. It has happened already, so a
// failure here changes nothing for the caller.
void SyncDirectory(const std::string &target)
{
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

FileRewrite::~FileRewrite()
{
    Abandon();
}

int FileRewrite::Begin(const char *path, Missing missing)
{
    target_ = path;
    missing_ = missing;
    in_ = fopen(path, "re");
    if (in_ == nullptr && !(errno == ENOENT && missing != Missing::kFail)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    if (in_ != nullptr) {
        if (fstat(fileno(in_), &st_) != 0) {
            QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
            Abandon();
            return -1;
        }
        if (S_ISDIR(st_.st_mode)) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            Abandon();
            return -1;
        }
    }
    // Beside the target, so that the rename stays inside one file system.
    std::string name = target_ + ".XXXXXX";
    out_ = QLIBCFileTempfileOpen(&name[0]);
    if (out_ == nullptr) {
        Abandon();
        return -1;
    }
    temp_ = name;
    return 0;
}

int FileRewrite::Commit(int readErrorCode)
{
    if (in_ != nullptr && StoppedShort(in_)) {
        QLIB_ERR_SET(readErrorCode);
        Abandon();
        return -1;
    }
    const int fd = fileno(out_);
    bool ok = fflush(out_) == 0 && !ferror(out_);
    // After the data (a write may clear set-id bits), owner before mode (so
    // does a change of owner), and both before the sync: after a crash the
    // new file is complete, including who may read it.
    if (in_ != nullptr) {
        ok = ok && fchown(fd, st_.st_uid, st_.st_gid) == 0 && fchmod(fd, st_.st_mode & 07777) == 0;
    } else if (missing_ == Missing::kCreateRealIds) {
        ok = ok && fchown(fd, getuid(), getgid()) == 0 && fchmod(fd, 0644) == 0;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        ok = ok && fchmod(fd, 0666 & ~mask) == 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = fclose(out_) == 0 && ok;
    out_ = nullptr;
    if (!ok) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        Abandon();
        return -1;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        Abandon();
        return -1;
    }
    temp_.clear();
    Abandon();
    SyncDirectory(target_);
    return 0;
}

void FileRewrite::Abandon()
{
    if (in_ != nullptr) {
        fclose(in_);
        in_ = nullptr;
    }
    if (out_ != nullptr) {
        fclose(out_);
        out_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace kest::core
