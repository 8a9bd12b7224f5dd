// Converting the older on-disk layouts of a file's attributes into a stream file.

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ea_adouble.h"
#include "ea_fs_kind.h"
#include "ea_place.h"
#include "eas_layout.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_eas.h"
#include "kest_platform_stat.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"
#include "tree_walk.h"
#include "trust_note.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;
using kest::core::Folder;

// Closes what it holds on every way out.
using Fd = kest::base::UniqueFd;

// The files of the per-file folder that held one attribute each: not the
// system's own ("KEST...") and not the older resource file's kind ("x:y").
bool IsAttributeFile(const char *name)
{
    return strncmp(name, "KEST", 4) != 0 && strchr(name, ':') == nullptr;
}

// The folders of a path's metadata that the upgrades work in: the path's
// folder, its "@eaDir" and the per-file folder, each when there.
struct Layout {
    ea::Place place;
    Folder eaDir;
    Folder perFile;
    bool hasEaDir = false;
    bool hasPerFile = false;

    // False (the error state set) when the path's folder or one of the
    // metadata folders cannot be reached for another reason than that it is
    // missing; nothing missing is no failure.
    bool Open(const char *szPath)
    {
        if (!place.Open(szPath)) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return true;
            }
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return false;
        }
        int there = place.EaDir(&eaDir);
        hasEaDir = there == 1;
        if (there == 1) {
            there = ea::OpenIfThere(eaDir, place.Name(), &perFile);
            hasPerFile = there == 1;
        }
        if (there < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return false;
        }
        return true;
    }
    bool Reached() const { return place.Dir().Valid(); }
    bool HasStream(const char *stream) const
    {
        return hasEaDir && ea::Has(eaDir, place.StreamName(stream));
    }
    // "@eaDir" made when missing.
    bool MakeEaDir()
    {
        hasEaDir = hasEaDir || place.MakeEaDir(&eaDir);
        return hasEaDir;
    }
};

// The per-file folder goes when the upgrade has emptied it.
int RemoveOldFolder(const Layout &layout, int result)
{
    if (layout.hasPerFile &&
        !layout.eaDir.RemoveEmptyFolder(layout.place.Name().c_str(), layout.perFile.Id()) &&
        errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    return result;
}

// One attribute file into the stream; the file goes once it is in.
void ConvertAttributeFile(KEST_EAS_HANDLE *stream, const Folder &folder, const char *name,
                          std::vector<uint8_t> &value)
{
    struct stat st;
    if (!ea::Has(folder, name, &st) || !S_ISREG(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return;
    }
    Fd in;
    in.Reset(folder.OpenFileAs(name, O_RDONLY, kest::core::NodeIdOf(st)));
    if (!in.Valid() || fstat(in.Get(), &st) != 0) {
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
    folder.RemoveFileAs(name, kest::core::NodeIdOf(st));
}

// Every attribute file of the per-file folder into a new stream file.
int ConvertAttributeFiles(const Layout &layout, const std::vector<std::string> &names)
{
    Fd out;
    out.Reset(layout.eaDir.OpenFile(layout.place.StreamName(KEST_EA_STREAM).c_str(),
                                    O_RDWR | O_CREAT, 0777));
    if (!out.Valid()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    KEST_EAS_HANDLE *stream = KESTEASOpen(out.Get(), KEST_EAS_LOCK_WRITE);
    if (stream == nullptr) {
        return -1;
    }
    std::vector<uint8_t> value(1024);
    for (const std::string &name : names) {
        if (IsAttributeFile(name.c_str())) {
            ConvertAttributeFile(stream, layout.perFile, name.c_str(), value);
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
    Layout layout;
    if (!layout.Open(szPath)) {
        return -1;
    }
    if (!layout.Reached()) {
        return KEST_EA_UPGRADE_NOTHING;
    }
    if (layout.HasStream(KEST_EA_STREAM)) {
        return KEST_EA_UPGRADE_CURRENT;
    }
    std::vector<std::string> names;
    time_t newestFile = 0;
    if (layout.hasPerFile && layout.perFile.Entries(&names)) {
        for (const std::string &name : names) {
            struct stat st;
            if (IsAttributeFile(name.c_str()) && ea::Has(layout.perFile, name, &st) &&
                S_ISREG(st.st_mode) && st.st_atime > newestFile) {
                newestFile = st.st_atime;
            }
        }
    }
    char sidecar[KEST_EA_PATH_MAX];
    time_t sidecarTime = 0;
    const std::string sidecarName = layout.place.SidecarName();
    if (EAADPath(szPath, sidecar, sizeof sidecar) == 0) {
        // Its time before the check reads it (which may move the time).
        struct stat st;
        if (ea::Has(layout.place.Dir(), sidecarName, &st) && S_ISREG(st.st_mode) &&
            EACheckADFile(sidecar) == 0) {
            sidecarTime = st.st_atime;
        }
    } else if (QLIBCErrGet() != QLIB_ERR_PATH_TOO_LONG) {
        return RemoveOldFolder(layout, -1);
    }
    // A name too long for a sidecar has none; its attribute files still count.
    if (sidecarTime == 0 && newestFile == 0) {
        return RemoveOldFolder(layout, KEST_EA_UPGRADE_NOTHING);
    }
    if (sidecarTime >= newestFile) {
        if (!layout.MakeEaDir()) {
            return RemoveOldFolder(layout, -1);
        }
        if (!layout.place.Dir().Rename(sidecarName.c_str(), layout.eaDir,
                                       layout.place.StreamName(KEST_EA_STREAM).c_str(), 0)) {
            QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
            return RemoveOldFolder(layout, -1);
        }
        return RemoveOldFolder(layout, KEST_EA_UPGRADE_DONE);
    }
    return RemoveOldFolder(layout, ConvertAttributeFiles(layout, names));
}

// Carries the read-only and hidden flags of a converted resource file to
// the file itself, held by its descriptor (never a link's target). Anyone
// may lay a resource file in "@eaDir": only one of root's or of the entry's
// owner speaks for the entry, and clearing read-only gives back the owner's
// write alone. An entry with a second name may be another's file laid
// beside the share's: it is left as it is. A failure leaves the file as it
// was.
void CarryMacFlags(const Layout &layout)
{
    Fd in;
    in.Reset(layout.eaDir.OpenFile(layout.place.StreamName(KEST_EA_RESOURCE).c_str(), O_RDONLY));
    struct stat resource;
    if (!in.Valid() || fstat(in.Get(), &resource) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return;
    }
    ea::MacFlags flags;
    if (int code = ea::ReadMacFlags(in.Get(), &flags)) {
        QLIB_ERR_SET(code);
        return;
    }
    ea::HeldEntry file;
    struct stat held;
    if (!file.Open(layout.place.Dir(), layout.place.Name()) || fstat(file.Fd(), &held) != 0) {
        return;
    }
    if (resource.st_uid != 0 && resource.st_uid != held.st_uid) {
        QLIB_LOG(LOG_WARNING, "%s:%d Mac flags of %s not carried: resource file of user %u",
                 layout.place.Path().c_str(), static_cast<unsigned>(resource.st_uid));
        return;
    }
    if (!S_ISDIR(held.st_mode) && held.st_nlink != 1) {
        QLIB_LOG(LOG_WARNING, "%s:%d Mac flags of %s not carried: it has %u names",
                 layout.place.Path().c_str(), static_cast<unsigned>(held.st_nlink));
        return;
    }
    // Its flags speak for it: the change is for this entry.
    kest::core::NoteUsersOwnFile(file.Fd());
    KESTSTAT st;
    bool stated = QLIBCFileStat(file.Path().c_str(), KESTST_STAT | KESTST_SMB_ATTR, &st) == 0;
    if (stated) {
        flags.readOnly = flags.readOnly || (st.st_mode & 0222) == 0;
        flags.hidden = flags.hidden || (st.st_smb_attr & KEST_SMB_HIDDEN) != 0;
        mode_t mode = held.st_mode & 07777;
        fchmod(file.Fd(), flags.readOnly ? mode & ~0222u : mode | S_IWUSR);
    }
    PlatSmbHiddenSet(file.Path().c_str(),
                     flags.hidden ? KEST_SMB_HIDDEN_SET : KEST_SMB_HIDDEN_CLEAR);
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
    Layout layout;
    if (!layout.Open(szPath)) {
        return -1;
    }
    if (layout.HasStream(KEST_EA_RESOURCE)) {
        return KEST_EA_UPGRADE_CURRENT;
    }
    if (!layout.hasPerFile || !ea::Has(layout.perFile, KEST_EA_OLD_RESOURCE)) {
        return KEST_EA_UPGRADE_NOTHING;
    }
    if (!layout.perFile.Rename(KEST_EA_OLD_RESOURCE, layout.eaDir,
                               layout.place.StreamName(KEST_EA_RESOURCE).c_str(), 0)) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    }
    CarryMacFlags(layout);
    return RemoveOldFolder(layout, KEST_EA_UPGRADE_DONE);
}

// Another file of the system's own, "KEST:x", becomes "KEST@x".
int UpgradeOther(const char *szPath, const char *szStream)
{
    char old[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_DIR, szPath, szStream, old, sizeof old) != 0) {
        return -1;
    }
    std::string renamed(szStream);
    size_t colon = renamed.rfind(':');
    if (colon != std::string::npos) {
        renamed[colon] = '@';
    }
    Layout layout;
    if (!layout.Open(szPath)) {
        return -1;
    }
    if (layout.hasPerFile && ea::Has(layout.perFile, renamed)) {
        return KEST_EA_UPGRADE_CURRENT;
    }
    if (!layout.hasPerFile || !ea::Has(layout.perFile, szStream)) {
        return KEST_EA_UPGRADE_NOTHING;
    }
    if (!layout.perFile.Rename(szStream, layout.perFile, renamed.c_str(), 0)) {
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
