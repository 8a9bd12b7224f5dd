/*
 * Carries out single steps of creating or changing a share, each reporting its outcome to the
 * caller that puts them in order. SharePluginExec checks the share's record, has SetArgs turn it
 * into script arguments, then runs the action. ShareForbid goes through the share database,
 * smb.conf and the file services in that order, because each stage builds on the one before. The
 * name-length check pairs a tree walk with a visitor whose flag tells a long name from a failed
 * walk. The remaining functions answer questions about a path's volume or folder, or switch a
 * setting of its arrays.
 */
#include "share_set_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core_clock.h"
#include "file_io.h"
#include "kest_share_change.h"
#include "kest_space_list.h"
#include "share-db/share_conf_regenerate.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "owned_ptr.h"
#include "path_parts.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "share_change_notices.h"

namespace kest::shares {

namespace {

bool SetArgs(SharePlugin *ctx)
{
    QLIBPLUGIN *plugin = &ctx->plugin;
    const KESTSHARE *previous = ctx->pPrevious;
    const KESTSHARE *share = ctx->pShare;
    // A creation has no previous record, so the ORIGIN_ arguments are left unset. The chain stops
    // at the first argument that cannot be set, which keeps the scripts from running on a partial
    // set.
    if (previous != nullptr &&
        (QLIBPluginSetArg(plugin, "ORIGIN_SHARE_STATUS", ShareStatusStringGet(previous->flags)) !=
             0 ||
         QLIBPluginSetArg(plugin, "ORIGIN_SHARE_NAME", previous->szName) != 0 ||
         QLIBPluginSetArg(plugin, "ORIGIN_SHARE_PATH", previous->szPath) != 0)) {
        return false;
    }
    return QLIBPluginSetArg(plugin, "SHARE_STATUS", ShareStatusStringGet(share->flags)) == 0 &&
           QLIBPluginSetArg(plugin, "SHARE_NAME", share->szName) == 0 &&
           QLIBPluginSetArg(plugin, "SHARE_PATH", share->szPath) == 0 &&
           QLIBPluginSetIntArg(plugin, "RESULT", ctx->result) == 0;
}

}  // namespace

int SharePluginExec(int action, SharePlugin *pCtx)
{
    if (pCtx == nullptr || !pCtx->plugin.fInit) {
        return -1;
    }
    const KESTSHARE *share = pCtx->pShare;
    // SetArgs dereferences the share without a check of its own, so this test has to come first.
    if (share == nullptr || share->szName == nullptr || share->szName[0] == '\0' ||
        share->szPath == nullptr || share->szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!SetArgs(pCtx)) {
        return -1;
    }
    return QLIBPluginAction(action, &pCtx->plugin);
}

int ShareVolumeIsWritable(const char *szPath)
{
    KESTVOLINFOLIST volume = {};
    if (KESTMountVolInfoGet(szPath, &volume) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTMountVolInfoGet() failed" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return 0;
    }
    // Tested before the type, so a USB volume that is not mounted still gives 0.
    if (!volume.mounted) {
        QLIB_ERR_SET(QLIB_ERR_VOLUME_INFO);
        return 0;
    }
    // A mounted USB or SATA volume passes even when its writable field is not set; other types
    // need that field.
    if (volume.writable || volume.type == KEST_VOLUME_USB || volume.type == KEST_VOLUME_SATA) {
        return 1;
    }
    QLIB_ERR_SET(QLIB_ERR_READ_ONLY);
    return 0;
}

int ShareWriteBioCheckAndSet(const char *szPath)
{
    if (QLIBCConfIsSupported("support_usb_volume") == 1) {
        return 0;
    }
    char volume[KEST_VOLUME_BASE_PATH_SIZE];
    if (KESTShareNamePathGet(szPath, volume, sizeof volume) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d can't get volume path of share:[%s] ", szPath);
        return -1;
    }
    SPACE_FILTER filter = {};
    filter.szSpacePath = volume;
    SPACE_INFO *spaces = nullptr;
    if (KESTSpaceInfoEnum(&filter, &spaces) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get space info of path[%s]", volume);
        return -1;
    }
    int rc = 0;
    // Both loops test rc, so the first array that fails ends the work. Arrays handled before it
    // keep the 0 already written, as nothing is rolled back.
    for (const SPACE_INFO *space = spaces; space != nullptr && rc == 0; space = space->pNext) {
        for (const RAID_LIST *raid = space->pRaidList; raid != nullptr && rc == 0;
             raid = raid->pNext) {
            if (raid->pInfo == nullptr || (raid->pInfo->level != RAID_LEVEL_RAID5 &&
                                           raid->pInfo->level != RAID_LEVEL_RAID6)) {
                continue;
            }
            char file[64];
            // The longest int takes 11 characters, so the path needs at most 13 + 11 + 12 + 1 = 37
            // of the 64 bytes.
            snprintf(file, sizeof file, "/sys/block/md%d/md/writebio", raid->pInfo->mdNum);
            // What the switch is told, in shell words, so that the log line
            // can be run by hand.
            QLIB_LOG(LOG_DEBUG, "%s:%d /bin/echo 0 > %s", file);
            int fd = kest::core::OpenNoFollow(file, O_WRONLY);
            bool written = fd >= 0 && kest::core::WriteAll(fd, "0", 1);
            // A failed close counts as a failed write, since an error may show up that late.
            if (fd >= 0 && close(fd) != 0) {
                written = false;
            }
            if (!written) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to modify [%s]", file);
                QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                rc = -1;
            }
        }
    }
    // Reached after a failed write too, as the loops end through rc and not through a return.
    KESTSpaceInfoFree(spaces);
    return rc;
}

int ShareForbid(KEST_SHARE_DB *pDb, KESTSHARE *pPrevious, const char *szOldName)
{
    // The bit is set in the caller's own record and stays there even when a later step fails.
    pPrevious->flags |= KEST_SHARE_FORBIDDEN;
    // Both names go to DumpShareChange: a name still stored gets its section rewritten, and one
    // the database no longer holds loses its section.
    std::vector<std::string> changed = {pPrevious->szName};
    if (szOldName != nullptr) {
        changed.emplace_back(szOldName);
    }
    // The record is stored first because DumpShareChange reads it back from the database. If
    // storing fails, smb.conf is left alone.
    if (KESTShareDBSet(pDb, szOldName, pPrevious) != 0 ||
        kest::shares::share::DumpShareChange(pDb, changed) != 0) {
        return -1;
    }
    kest::core::PauseSeconds(1);
    return services::KESTServiceFileServiceReload() < 0 ? -1 : 0;
}

namespace {

// A name longer than the encrypted share takes stops the walk, recorded.
class NameLengthVisitor : public kest::core::TreeVisitor {
public:
    explicit NameLengthVisitor(std::string root) : root_(std::move(root)) {}

    // Whether the name fits; the event recorded when not.
    bool Fits(const char *name, bool folder, const std::string &path)
    {
        // The length is counted in bytes, not characters, and a name of exactly the maximum fits.
        if (strlen(name) <= KEST_SHARE_ENC_NAME_MAX) {
            return true;
        }
        unsigned int event =
            folder ? KEST_SHARE_EVENT_DIR_NAME_TOO_LONG : KEST_SHARE_EVENT_FILE_NAME_TOO_LONG;
        services::KESTLogSet1(1, 3, event, path.c_str(), "", "", "");
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        tooLong_ = true;
        return false;
    }
    kest::core::TreeVisit Entry(const kest::core::Folder &, const char *name, const struct stat &st,
                                const std::string &relative) override
    {
        // Entries that are neither folders nor regular files are passed over, whatever the length
        // of their names.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            return kest::core::TreeVisit::kNext;
        }
        if (!Fits(name, S_ISDIR(st.st_mode), root_ + "/" + relative)) {
            return kest::core::TreeVisit::kStop;
        }
        return S_ISDIR(st.st_mode) ? kest::core::TreeVisit::kEnter : kest::core::TreeVisit::kNext;
    }
    bool TooLong() const { return tooLong_; }

private:
    std::string root_;
    // Set when a name is too long, which lets the caller tell that stop from a walk that failed.
    bool tooLong_ = false;
};

}  // namespace

int ShareNameLengthCheck(const char *szPath)
{
    kest::core::Folder root;
    if (!kest::core::OpenTreeFolder(szPath, &root)) {
        return -1;
    }
    std::string trimmed = szPath;
    // Trailing slashes go so that the last path part is the folder's name and the visitor's joined
    // paths hold no double slash: "/volume1/a//" becomes "/volume1/a". A lone "/" is kept.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    NameLengthVisitor visitor(trimmed);
    if (!visitor.Fits(kest::base::PathName(trimmed).c_str(), true, trimmed)) {
        return 1;
    }
    if (!kest::core::WalkTree(root, visitor)) {
        // WalkTree returns false both when the visitor stops it and when the walk itself fails;
        // the visitor's flag decides between 1 and -1.
        return visitor.TooLong() ? 1 : -1;
    }
    return 0;
}

bool ShareFolderOccupied(const char *szPath)
{
    kest::core::Folder parent;
    std::string name;
    struct stat st;
    // Nothing there, nor a folder to hold it: free. What cannot be looked
    // at without following a user's link counts as in the way.
    if (!kest::core::OpenTreeParent(szPath, &parent, &name)) {
        return errno != ENOENT && errno != ENOTDIR;
    }
    if (!parent.StatChild(name.c_str(), &st)) {
        return errno != ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        return true;
    }
    kest::core::Folder folder;
    std::vector<std::string> names;
    // The folder is opened by the identity just looked up, so another one put in its place is not
    // taken for it. Failing to open or list it counts as occupied, which keeps a move from
    // replacing something unexamined.
    return !parent.OpenFolderAs(name.c_str(), kest::core::NodeIdOf(st), &folder) ||
           !folder.Entries(&names) || !names.empty();
}

std::string ShareVolumeOf(const char *szPath)
{
    char volume[KEST_VOLUME_BASE_PATH_SIZE];
    // A null path and a path without a volume both give the empty string, so callers cannot tell
    // them apart.
    if (szPath == nullptr || KESTShareNamePathGet(szPath, volume, sizeof volume) != 0) {
        return std::string();
    }
    return volume;
}

}  // namespace kest::shares
