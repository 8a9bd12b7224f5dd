// Migration: the folders that folder-based backups archived get their metadata marker.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_io.h"
#include "kest_share.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "path_name.h"
#include "qlib_file.h"
#include "qlib_szlist.h"
#include "text_lines.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace {

constexpr int kShareKinds = KEST_SHARE_TYPE_NORMAL | KEST_SHARE_TYPE_USB | KEST_SHARE_TYPE_ESATA |
                            KEST_SHARE_TYPE_ENC_DECRYPTED;  // 0x207
constexpr const char *kBackupInfo = "kestbkpinfo.db";
constexpr const char *kArchive = "_Kest_NetShareArchive.db";
constexpr const char *kMarker = ".MetaUpdate";

using kest::base::UniqueFd;

// The components of a share-relative folder path ("data/photos"); empty when
// one is empty, "." or "..": such a path would lead out of the folder.
std::vector<std::string> Components(const std::string &path)
{
    std::vector<std::string> parts = kest::core::Split(path, "/", kest::core::EmptyFields::kKeep);
    for (const std::string &part : parts) {
        if (!kest::core::IsPathComponent(part)) {
            return {};
        }
    }
    return parts;
}

// Creates (or opens) the marker of one archived folder below the backup
// folder, every folder of the way opened without following a link. False
// (logged) when one is missing, a link or not a folder.
bool MarkerMake(int backupFd, const std::string &markerPath, const std::vector<std::string> &parts)
{
    UniqueFd dir(dup(backupFd));
    for (const std::string &part : parts) {
        if (dir.Get() < 0) {
            break;
        }
        dir.Reset(openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // Named through the folder's descriptor: the folders walked are the ones
    // the marker is made in, whatever the share's users rename meanwhile.
    UniqueFd marker(
        dir.Get() < 0 ? -1
                      : kest::core::OpenRegularNoFollow(
                            ("/proc/self/fd/" + std::to_string(dir.Get()) + "/" + kMarker).c_str(),
                            O_RDONLY | O_CREAT, 0777));
    if (marker.Get() < 0) {
        int saved = errno;
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to invoke QLIBCFileTouch() (%s) (%d)(%s)",
                      markerPath.c_str(), saved, strerror(saved));
        return false;
    }
    if (fchmod(marker.Get(), 0777) != 0) {
        int saved = errno;
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to invoke chmod() (%s) (%d)(%s)", markerPath.c_str(),
                      saved, strerror(saved));
        return false;
    }
    return true;
}

// One row of the archive: the archived folder's path.
bool RowMark(const std::string &sharePath, const char *szBackup, int backupFd,
             const char *szArchived)
{
    if (szArchived == nullptr || szArchived[0] == '\0') {
        MIGRATION_LOG(LOG_ERR, "%s:%d Invalid parameter");
        return false;
    }
    char volume[256];
    if (KESTShareNamePathGet(szArchived, volume, sizeof volume) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to invoke KESTShareNamePathGet()");
        return false;
    }
    size_t base = strlen(volume);
    if (szArchived[base] != '/') {
        return true;  // the volume itself, no share folder
    }
    const std::string part = szArchived + base + 1;
    if (part.find('/') == std::string::npos) {
        return true;  // a whole share: nothing of it is archived in a folder
    }
    const std::vector<std::string> parts = Components(part);
    if (parts.empty()) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Archived folder [%s] leads out of its backup folder",
                      szArchived);
        return false;
    }
    const std::string markerPath = sharePath + "/" + szBackup + "/" + part + "/" + kMarker;
    return MarkerMake(backupFd, markerPath, parts);
}

// The archive database read whole from its descriptor: it lies in a share
// that its users write, and sqlite opens a file by its path text, so it is
// handed the bytes alone (read only, nothing written back). False (errno)
// when the file cannot be read or is no database.
bool OpenArchive(const kest::core::Folder &app, sqlite3 **db)
{
    UniqueFd fd(app.OpenFile(kArchive, O_RDONLY));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
        return false;
    }
    const sqlite3_int64 size = st.st_size;
    unsigned char *bytes =
        static_cast<unsigned char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size) + 1));
    if (bytes == nullptr) {
        errno = ENOMEM;
        return false;
    }
    sqlite3_int64 got = 0;
    while (got < size) {
        ssize_t n = read(fd.Get(), bytes + got, static_cast<size_t>(size - got));
        if (n <= 0) {
            sqlite3_free(bytes);
            errno = n == 0 ? ESTALE : errno;  // shortened while read
            return false;
        }
        got += n;
    }
    if (sqlite3_open_v2(":memory:", db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_free(bytes);
        return false;
    }
    return sqlite3_deserialize(*db, "main", bytes, size, size + 1,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) ==
           SQLITE_OK;
}

void ArchiveMark(const std::string &sharePath, const char *szBackup,
                 const kest::core::Folder &backup, const kest::core::Folder &app)
{
    const std::string archive = sharePath + "/" + szBackup + "/@app/" + kArchive;
    sqlite3 *db = nullptr;
    sqlite3_stmt *query = nullptr;
    if (!OpenArchive(app, &db)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to open backup database (%s)", archive.c_str());
    } else if (sqlite3_prepare_v2(db, "select * from share_archive_tb;", -1, &query, nullptr) !=
               SQLITE_OK) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to query archive database");
    }
    if (query == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to check folder base backup");
        sqlite3_close(db);
        return;
    }
    int step;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(query, 0);
        if (!RowMark(sharePath, szBackup, backup.Fd(), reinterpret_cast<const char *>(text))) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Fail to mark folder base backup");
        }
    }
    if (step != SQLITE_DONE) {
        MIGRATION_LOG(LOG_ERR, "%s:%d sqlite3_step: [%d] %s\n", step, sqlite3_errmsg(db));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
}

bool Exists(const kest::core::Folder &folder, const char *szName)
{
    struct stat st;
    return folder.StatChild(szName, &st);
}

// szListed: the path the listing read. One that is empty or would not fit
// is asked for again, so that its failure is told as for any lookup. The
// share's folder is reached with no user's link followed (tree_path.h), and
// each backup folder and its "@app" opened from it.
void ShareMark(const char *szShare, const char *szListed)
{
    char path[1024];
    if (szListed != nullptr && szListed[0] != '\0' && strlen(szListed) < sizeof path) {
        strcpy(path, szListed);
    } else if (KESTSharePathGet(szShare, path, sizeof path) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to get share path (%s)", szShare);
        return;
    }
    kest::core::Folder share;
    std::vector<std::string> names;
    if (!kest::core::OpenTreeFolder(path, &share) || !share.Entries(&names)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to open folder (%s) (%m)", path);
        return;
    }
    for (const std::string &name : names) {
        struct stat st;
        kest::core::Folder backup;
        kest::core::Folder app;
        if (!share.StatChild(name.c_str(), &st) || !S_ISDIR(st.st_mode) ||
            !share.OpenFolderAs(name.c_str(), kest::core::NodeIdOf(st), &backup) ||
            !Exists(backup, kBackupInfo) || !backup.StatChild("@app", &st) ||
            !S_ISDIR(st.st_mode) || !backup.OpenFolderAs("@app", kest::core::NodeIdOf(st), &app) ||
            !Exists(app, kArchive)) {
            continue;
        }
        ArchiveMark(path, name.c_str(), backup, app);
    }
}

}  // namespace

int MarkFolderBaseBkp(void)
{
    if (QLIBCFileExist(KEST_SMB_CONF) != 1) {
        return 0;  // no share configured: nothing was backed up into one
    }
    PQLIBSZLIST shares = QLIBCSzListAlloc(1024);
    PQLIBSZLIST paths = shares == nullptr ? nullptr : QLIBCSzListAlloc(1024);
    if (paths == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory");
        QLIBCSzListFree(shares);
        return -1;
    }
    // The paths come with the names: a lookup per share would open the share
    // database once for each.
    int count = KESTShareEnumPaths(&shares, &paths, kShareKinds);
    if (count < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to enum share folder");
        QLIBCSzListFree(paths);
        QLIBCSzListFree(shares);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        ShareMark(QLIBCSzListItem(shares, i), QLIBCSzListItem(paths, i));
    }
    QLIBCSzListFree(paths);
    QLIBCSzListFree(shares);
    return 0;
}
