#include "migration_files.h"

#include <cerrno>
#include <unistd.h>

#include "qlib_file.h"

namespace kest::migration {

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
    temp_ = name;
    if (like != nullptr &&
        (fchown(fileno(out_), like->st_uid, like->st_gid) != 0 ||
         fchmod(fileno(out_), like->st_mode & 07777) != 0)) {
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
    bool ok = fflush(out_) == 0 && !ferror(out_) && fsync(fileno(out_)) == 0;
    int saved = ok ? 0 : errno;
    if (fclose(out_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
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

}  // namespace kest::migration
