// Converting the older on-disk layouts of a file's attributes into a stream file.

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ea_adouble.h"
#include "ea_fs_kind.h"
#include "eas_layout.h"
#include "file-copy/file_tool.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_eas.h"
#include "kest_platform_stat.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"
#include "owned_ptr.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;

// Closes what it holds on every way out.
using Fd = kest::base::UniqueFd;

bool Exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// The files of the per-file folder that held one attribute each: not the
// system's own ("KEST...") and not the older resource file's kind ("x:y").
bool IsAttributeFile(const char *name)
{
    return strncmp(name, "KEST", 4) != 0 && strchr(name, ':') == nullptr;
}

// The per-file folder goes when the upgrade has emptied it.
int RemoveOldFolder(const char *folder, int result)
{
    if (rmdir(folder) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    return result;
}

// One attribute file into the stream; the file goes once it is in.
void ConvertAttributeFile(KEST_EAS_HANDLE *stream, const char *szPath, int folderFd,
                          const char *name, std::vector<uint8_t> &value)
{
    char file[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_DIR, szPath, name, file, sizeof file) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d cannot EAPath[%s][%s] KestErr=" QLIB_ERR_FMT, szPath, name,
                 QLIB_ERR_ARGS);
        return;
    }
    struct stat st;
    if (fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return;
    }
    Fd in;
    in.Reset(open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return;
    }
    if (static_cast<uint64_t>(st.st_size) > INT_MAX ||
        (static_cast<size_t>(st.st_size) > value.size() &&
         !eas::Resize(value, static_cast<size_t>(st.st_size)))) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return;
    }
    int length = static_cast<int>(st.st_size);
    if (length > 0 && !eas::ReadAt(in.Get(), value.data(), static_cast<size_t>(length), 0)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return;
    }
    if (KESTEASWrite(stream, name, value.data(), length, 0, KEST_EAS_WRITE_REPLACE) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTEASWrite error, KestErr=" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return;
    }
    unlink(file);
}

// Every attribute file of the per-file folder into a new stream file.
int ConvertAttributeFiles(const char *szPath, const char *streamPath, DIR *folder)
{
    Fd out;
    out.Reset(open(streamPath, O_RDWR | O_CREAT | O_CLOEXEC, 0777));
    if (!out.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    KEST_EAS_HANDLE *stream = KESTEASOpen(out.Get(), KEST_EAS_LOCK_WRITE);
    if (stream == nullptr) {
        return -1;
    }
    std::vector<uint8_t> value(1024);
    rewinddir(folder);
    while (const char *found = EAReadDirName(folder)) {
        std::string name(found);  // the listing's buffer is reused below
        if (IsAttributeFile(name.c_str())) {
            ConvertAttributeFile(stream, szPath, dirfd(folder), name.c_str(), value);
        }
    }
    KESTEASClose(stream);
    return KEST_EA_UPGRADE_DONE;
}

// The per-file folder's attribute files, or a "._" sidecar, whichever is
// newer by access time.
int UpgradeStream(const char *szPath)
{
    char streamPath[KEST_EA_PATH_MAX];
    char folder[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_STREAM, szPath, KEST_EA_STREAM, streamPath, sizeof streamPath) != 0 ||
        EADirPath(KEST_EA_TYPE_DIR, szPath, folder, sizeof folder) != 0) {
        return -1;
    }
    if (Exists(streamPath)) {
        return KEST_EA_UPGRADE_CURRENT;
    }
    kest::base::OwnedPtr<DIR, closedir> old(opendir(folder));
    time_t newestFile = 0;
    while (old.get() != nullptr) {
        const char *name = EAReadDirName(old.get());
        if (name == nullptr) {
            break;
        }
        struct stat st;
        if (IsAttributeFile(name) && fstatat(dirfd(old.get()), name, &st, 0) == 0 &&
            st.st_atime > newestFile) {
            newestFile = st.st_atime;
        }
    }
    char sidecar[KEST_EA_PATH_MAX];
    time_t sidecarTime = 0;
    if (EAADPath(szPath, sidecar, sizeof sidecar) == 0) {
        // Its time before the check reads it (which may move the time).
        struct stat st;
        if (stat(sidecar, &st) == 0 && EACheckADFile(sidecar) == 0) {
            sidecarTime = st.st_atime;
        }
    } else if (QLIBCErrGet() != QLIB_ERR_PATH_TOO_LONG) {
        return RemoveOldFolder(folder, -1);
    }
    // A name too long for a sidecar has none; its attribute files still count.
    if (sidecarTime == 0 && newestFile == 0) {
        return RemoveOldFolder(folder, KEST_EA_UPGRADE_NOTHING);
    }
    if (sidecarTime >= newestFile) {
        char eaDir[KEST_EA_PATH_MAX];
        if (EADirPath(KEST_EA_TYPE_STREAM, szPath, eaDir, sizeof eaDir) != 0 ||
            EAMkdir(0, eaDir) != 0) {
            return RemoveOldFolder(folder, -1);
        }
        if (rename(sidecar, streamPath) != 0) {
            QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
            return RemoveOldFolder(folder, -1);
        }
        return RemoveOldFolder(folder, KEST_EA_UPGRADE_DONE);
    }
    return RemoveOldFolder(folder, ConvertAttributeFiles(szPath, streamPath, old.get()));
}

// Carries the read-only and hidden flags of a converted resource file to
// the file itself. A failure leaves the file as it was.
void CarryMacFlags(const char *szPath, const char *resourcePath)
{
    Fd in;
    in.Reset(open(resourcePath, O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return;
    }
    ea::MacFlags flags;
    if (int code = ea::ReadMacFlags(in.Get(), &flags)) {
        QLIB_ERR_SET(code);
        return;
    }
    KESTSTAT st;
    bool stated = QLIBCFileStat(szPath, KESTST_STAT | KESTST_SMB_ATTR, &st) == 0;
    if (stated) {
        flags.readOnly = flags.readOnly || (st.st_mode & 0222) == 0;
        flags.hidden = flags.hidden || (st.st_smb_attr & KEST_SMB_HIDDEN) != 0;
        mode_t mode = st.st_mode & 07777;
        chmod(szPath, flags.readOnly ? mode & ~0222u : mode | 0222u);
    }
    PlatSmbHiddenSet(szPath, flags.hidden ? KEST_SMB_HIDDEN_SET : KEST_SMB_HIDDEN_CLEAR);
}

// The per-file folder's "KEST:Resource".
int UpgradeResource(const char *szPath)
{
    char old[KEST_EA_PATH_MAX];
    char resource[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_DIR, szPath, KEST_EA_OLD_RESOURCE, old, sizeof old) != 0 ||
        EAPath(KEST_EA_TYPE_STREAM, szPath, KEST_EA_RESOURCE, resource, sizeof resource) != 0) {
        return -1;
    }
    if (Exists(resource)) {
        return KEST_EA_UPGRADE_CURRENT;
    }
    if (!Exists(old)) {
        return KEST_EA_UPGRADE_NOTHING;
    }
    if (rename(old, resource) != 0) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    CarryMacFlags(szPath, resource);
    char folder[KEST_EA_PATH_MAX];
    if (EADirPath(KEST_EA_TYPE_DIR, szPath, folder, sizeof folder) != 0) {
        return -1;
    }
    return RemoveOldFolder(folder, KEST_EA_UPGRADE_DONE);
}

// Another file of the system's own, "KEST:x", becomes "KEST@x".
int UpgradeOther(const char *szPath, const char *szStream)
{
    char old[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_DIR, szPath, szStream, old, sizeof old) != 0) {
        return -1;
    }
    std::string renamed(old);
    size_t colon = renamed.rfind(':');
    if (colon != std::string::npos) {
        renamed[colon] = '@';
    }
    if (Exists(renamed.c_str())) {
        return KEST_EA_UPGRADE_CURRENT;
    }
    if (!Exists(old)) {
        return KEST_EA_UPGRADE_NOTHING;
    }
    if (FileToolRun(kMv, {old, renamed.c_str()}) != 0) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    return KEST_EA_UPGRADE_DONE;
}

}  // namespace

int EAUpgrade(const char *szPath, const char *szStream)
{
    if (szPath == nullptr || szStream == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strcmp(szStream, KEST_EA_STREAM) == 0) {
        return UpgradeStream(szPath);
    }
    if (strcmp(szStream, KEST_EA_RESOURCE) == 0) {
        return UpgradeResource(szPath);
    }
    if (strncmp(szStream, "KEST", 4) == 0) {
        return UpgradeOther(szPath, szStream);
    }
    QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
    return -1;
}
