// KESTShareSet: a share created, or changed with its data, its record, smb.conf and every
// setting that names it following; a change that fails part-way is undone.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "err_keeper.h"
#include "file-copy/acl_tool.h"
#include "encryption/share_enc_keys.h"
#include "file_io.h"
#include "file_sync.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "kest_nfs.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "kest_share_index.h"
#include "kest_usbcopy.h"
#include "path_name.h"
#include "path_parts.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_unicode.h"
#include "share-db/share_db_access.h"
#include "share-db/share_conf_regenerate.h"
#include "share_change_notices.h"
#include "share_folder.h"
#include "share_move_context.h"
#include "share_rename_record.h"
#include "share_set_steps.h"
#include "tree_path.h"
#include "undo_list.h"

namespace {

using namespace kest::shares;

using Share = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

constexpr int kLockTimeout = 5;
constexpr int kValueSize = 492;

Share NoShare()
{
    return Share(nullptr, KESTShareFree);
}

bool Encrypted(const KESTSHARE &share)
{
    return (share.flags & KEST_SHARE_ENC_DECRYPTED) != 0;
}

uint32_t EncState(const KESTSHARE &share)
{
    return share.flags & KEST_SHARE_ENC_MASK;
}

void SetEncState(KESTSHARE *share, uint32_t state)
{
    share->flags = (share->flags & ~static_cast<uint32_t>(KEST_SHARE_ENC_MASK)) | state;
}

bool IsDir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A share's folder renamed to a name beside it, from the folder that holds
// both, which may be another share's. False with errno.
bool RenameBeside(const std::string &path, const std::string &to)
{
    kest::core::Folder parent;
    std::string name;
    if (!kest::core::OpenTreeParent(path, &parent, &name)) {
        return false;
    }
    if (kest::base::PathFolder(to) != kest::base::PathFolder(path)) {
        errno = EXDEV;
        return false;
    }
    return parent.Rename(name.c_str(), parent, kest::base::PathName(to).c_str(), 0);
}

// An encryption action on a share with a context of its own.
int EncAction(int action, const char *name, KESTSHARE *share, int keyMode = 0,
              std::string *lowerPath = nullptr)
{
    auto ctx = std::make_unique<KEST_SHARE_ENC_CTX>();
    memset(ctx.get(), 0, sizeof *ctx);
    snprintf(ctx->szShareName, sizeof ctx->szShareName, "%s", name);
    ctx->keyLength = static_cast<uint16_t>(share != nullptr ? share->cbEncKey : 0);
    ctx->keyMode = keyMode;
    ctx->pShare = share;
    int rc = KESTShareEncryptionAction(action, ctx.get());
    if (rc == 0 && lowerPath != nullptr) {
        *lowerPath = ctx->szEncPath;
    }
    explicit_bzero(ctx->szPassphrase, sizeof ctx->szPassphrase);
    return rc;
}

// A share's key file and its backup, read before a decrypt deletes them and
// written back when the plain data does not arrive: without them the
// encrypted data, the only copy left in place, could not be read again.
class KeptKey {
public:
    ~KeptKey() { Forget(); }

    void Keep(const char *name)
    {
        Forget();
        // The dissolution that follows refuses such a name as well.
        if (!kest::shares::enc::KeyNameChecked(name, KEST_CHECK_SITE)) {
            return;
        }
        files_.push_back({std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + name, ""});
        char backup[256];
        if (KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, name, backup, sizeof backup) ==
            1) {
            files_.push_back({std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + backup, ""});
        }
        for (auto &[path, bytes] : files_) {
            if (!Read(path, &bytes)) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to read [%s]", path.c_str());
            }
        }
    }

    void PutBack()
    {
        for (const auto &[path, bytes] : files_) {
            int fd = kest::core::OpenNoFollow(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            bool written = fd >= 0 && kest::core::WriteAll(fd, bytes);
            if (fd >= 0 && close(fd) != 0) {
                written = false;
            }
            if (!written) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to put back [%s], errno=%m", path.c_str());
            }
        }
        Forget();
    }

    void Forget()
    {
        for (auto &file : files_) {
            explicit_bzero(file.second.data(), file.second.size());
        }
        files_.clear();
    }

private:
    static bool Read(const std::string &path, std::string *bytes)
    {
        int fd = kest::core::OpenNoFollow(path.c_str(), O_RDONLY);
        if (fd < 0) {
            return false;
        }
        char block[512];
        ssize_t got;
        while ((got = read(fd, block, sizeof block)) > 0) {
            bytes->append(block, static_cast<size_t>(got));
        }
        explicit_bzero(block, sizeof block);
        close(fd);
        return got == 0;
    }

    std::vector<std::pair<std::string, std::string>> files_;
};

// The index preparation before a change, and its undoing after a failure.
struct IndexPrep {
    bool turnedOff = false;
    bool stopped = false;

    int Prepare(const KESTSHARE *previous, const KESTSHARE &share)
    {
        bool wants = share.flags & KEST_SHARE_FILEINDEX;
        bool was = previous != nullptr && (previous->flags & KEST_SHARE_FILEINDEX);
        if (wants && !was) {
            int enough = KESTFIndexIsSpaceEnough(share.szPath);
            if (enough < 0) {
                return -1;
            }
            if (enough == 0) {
                QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                return -1;
            }
        }
        if (was && !wants) {
            KESTShareFIndexSet(2, previous->szName);
            turnedOff = true;
        } else if (was && !ShareIsLockedState(previous->flags)) {
            KESTFIndexNotify(previous->szName, KEST_FINDEX_STOP);
            stopped = true;
        }
        return 0;
    }

    void Undo(const KESTSHARE *previous) const
    {
        kest::core::ErrKeeper keep;
        if (turnedOff) {
            KESTShareFIndexSet(1, previous->szName);
        } else if (stopped) {
            KESTFIndexNotify(previous->szName, KEST_FINDEX_START);
        }
    }
};

// A new share's folder at the path, held: the folder there (judged, as
// KESTShareCheckFolderState judged it, without following a link a user laid),
// or, where it was missing, a fresh one made in place of whatever file stood
// at the name. False (logged, the error state set) otherwise.
bool HoldNewShareFolder(const char *path, bool there, kest::core::Folder *folder)
{
    if (there) {
        if (kest::core::OpenTreeFolder(path, folder)) {
            return true;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Folder %s is not the share's own: refused", path);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return false;
    }
    kest::core::Folder parent;
    std::string name;
    struct stat st;
    // A file of the folder's name goes (a link as a link).
    if (!kest::core::OpenTreeParent(path, &parent, &name) ||
        (parent.StatChild(name.c_str(), &st) && !S_ISDIR(st.st_mode) &&
         !parent.RemoveFile(name.c_str())) ||
        !parent.MakeFolder(name.c_str(), 0777, folder)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir , path=%s\n", path);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

int Create(KEST_SHARE_DB *db, KESTSHARE *share)
{
    KESTSHARE *existing = nullptr;
    if (KESTShareDBGet(db, share->szName, &existing) == 0) {
        KESTShareFree(existing);
        QLIB_LOG(LOG_ERR, "%s:%d Share named %s exised", share->szName);
        QLIB_ERR_SET(QLIB_ERR_SHARE_DB_SET);
        return -1;
    }
    KESTShareFree(existing);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    int writable = ShareVolumeIsWritable(share->szPath);
    if (writable == 0 && QLIBCErrGet() != QLIB_ERR_READ_ONLY) {
        return -1;
    }
    int folder = KESTShareCheckFolderState(share->szPath);
    if (folder < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Folder %s of share %s cannot be used: refused", share->szPath,
                 share->szName);
        return -1;
    }
    if (folder == 0 && writable == 0) {
        return -1;
    }
    if (writable) {
        // Its mode set on the folder held, never on what a link in its
        // place would lead to.
        kest::core::Folder held;
        if (!HoldNewShareFolder(share->szPath, folder == 1, &held)) {
            return -1;
        }
        if (PlatShareDirCall(share->szPath) <= 0) {
            fchmod(held.Fd(), 0777);
        }
        if (Encrypted(*share)) {
            if (ShareWriteBioCheckAndSet(share->szPath) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to Check and Set write bio of share[%s]",
                         share->szName);
            }
            std::string lower;
            if (EncAction(KEST_SHARE_ENC_PATH_GET, share->szName, share, 0, &lower) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d get encpath [%s] failed.", share->szName);
                return -1;
            }
            int lowerState = KESTShareCheckFolderState(lower.c_str());
            kest::core::Folder lowerHeld;
            if (lowerState < 0 || !HoldNewShareFolder(lower.c_str(), lowerState == 1, &lowerHeld)) {
                return -1;
            }
            fchmod(lowerHeld.Fd(), 0777);
        }
    }
    return KESTShareDBSet(db, nullptr, share);
}

enum class Mode { kPlain, kEncrypt, kDecrypt };
enum class Placement { kUnchanged, kCross, kInPlace };

// One change of a stored share, from the previous record to the new one.
class Change {
public:
    Change(KEST_SHARE_DB *db, const char *oldName, KESTSHARE *share, const KEST_COPY_OPTION *option)
        : db_(db), oldName_(oldName), share_(share), option_(option)
    {
    }

    // The change with its smb.conf sections written: a share renamed in
    // place goes back whole when they cannot be.
    int Run()
    {
        int rc = Prepare();
        if (rc == 0) {
            rc = Store();
        }
        if (rc == 0 && placement_ == Placement::kInPlace && !PlacesDurable()) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            rc = -1;
        }
        bool unwritten = false;
        if (rc == 0) {
            rc = kest::shares::share::DumpShareChange(db_, {share_->szName, oldName_});
            unwritten = rc != 0;
        }
        if (rc != 0) {
            {
                kest::core::ErrKeeper keep;
                undo_.Unwind();
            }
            if (QLIBCErrGet() == QLIB_ERR_NONE) {
                QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            }
        }
        undo_.Commit();
        Unnote(rc == 0);
        if (unwritten && placement_ == Placement::kInPlace) {
            QLIB_LOG(LOG_ERR, "%s:%d smb.conf cannot be written: share [%s] stays at [%s]",
                     previous_->szName, previous_->szPath);
        }
        return rc;
    }

    bool VolumeChanged() const { return volumeChanged_; }

private:
    // Everything before the new record is stored: the mode, the checks,
    // the forbidden share, the data staged or copied.
    int Prepare()
    {
        KESTSHARE *stored = nullptr;
        if (KESTShareDBGet(db_, oldName_, &stored) != 0) {
            KESTShareFree(stored);
            QLIB_LOG(LOG_ERR, "%s:%d Failed to get share naming %s", oldName_);
            return -1;
        }
        previous_.reset(stored);
        original_.reset(KESTShareAlloc(stored));
        if (!original_) {
            return -1;
        }
        KESTSHARE &r = *previous_;
        if (r.szPath[0] == '\0' || share_->szPath[0] == '\0') {
            QLIB_LOG(LOG_ERR, "%s:%d There is no path configuration in share %s",
                     r.szPath[0] == '\0' ? r.szName : share_->szName);
            QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
            return -1;
        }
        int mounts = KESTFSHasMountPoint(r.szPath);
        if (mounts < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to check KESTFSHasMountPoint(%s)" QLIB_ERR_FMT, r.szPath,
                     QLIB_ERR_ARGS);
            mounts = 0;
        }
        hasMount_ = mounts == 1 && !Encrypted(r);
        oldPath_ = r.szPath;
        if (EncState(r) == KEST_SHARE_ENC_DECRYPTED && ShareNoStateBits(share_->flags)) {
            mode_ = Mode::kDecrypt;
        } else if (EncState(r) == 0 && EncState(*share_) == KEST_SHARE_ENC_DECRYPTED) {
            mode_ = Mode::kEncrypt;
            if (PrepareEncrypt() != 0) {
                return -1;
            }
        } else if (Encrypted(*share_)) {
            share_->cbEncKey = r.cbEncKey;
        }
        return PlaceData();
    }

    int PrepareEncrypt()
    {
        KESTSHARE &r = *previous_;
        if (ShareWriteBioCheckAndSet(share_->szPath) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to Check and Set write bio of share[%s]",
                     share_->szName);
        }
        int walked = ShareNameLengthCheck(r.szPath);
        if (walked < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d nftw failed");
            QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
            return -1;
        }
        if (walked != 0) {
            QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
            return -1;
        }
        if (hasMount_) {
            QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
            return -1;
        }
        SetEncState(&r, KEST_SHARE_ENC_LOCKED);
        if (ShareForbid(db_, &r, oldName_) != 0) {
            return -1;
        }
        RecordUndo(oldName_);
        std::string backup =
            std::string(r.szPath) + "_bkp" + std::to_string(static_cast<long long>(time(nullptr)));
        if (!RenameBeside(r.szPath, backup)) {
            int err = errno;
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", r.szPath,
                     backup.c_str());
            QLIB_ERR_SET(err == EROFS ? QLIB_ERR_READ_ONLY : QLIB_ERR_RENAME_FAILED);
            return -1;
        }
        backup_ = backup;
        undo_.Push([this] { BackupUndo(); });
        if (KESTEARename(r.szPath, backup.c_str(), -1, nullptr) != 0) {
            return -1;
        }
        lowerExisted_ = LowerExists();
        SetEncState(share_, KEST_SHARE_ENC_LOCKED);
        if (EncAction(KEST_SHARE_ENC_UNLOCK, share_->szName, share_, KEST_SHARE_KEY_STORED) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d decrypt share [%s] failed.", share_->szName);
            return -1;
        }
        undo_.Push([this] { EncAction(KEST_SHARE_ENC_LOCK, share_->szName, share_); });
        oldPath_ = backup;
        return 0;
    }

    // An unlocked share's mount cannot follow its lower folder, and its
    // passphrase is not at hand to mount it again: it moves locked, and is
    // stored so, also when the change fails later.
    int Relock()
    {
        KESTSHARE &r = *previous_;
        if (EncAction(KEST_SHARE_ENC_LOCK, r.szName, &r) != 0) {
            return -1;
        }
        SetEncState(original_.get(), KEST_SHARE_ENC_LOCKED);
        SetEncState(share_, KEST_SHARE_ENC_LOCKED);
        RecordUndo(oldName_);
        return 0;
    }

    // The record of the rename in place, before its first change: a cut
    // anywhere until smb.conf names the share anew is settled by it.
    bool NoteRename(bool unlocked)
    {
        RenameRecord record;
        record.oldName = previous_->szName;
        record.oldPath = previous_->szPath;
        record.newName = share_->szName;
        record.newPath = share_->szPath;
        record.encrypted = Encrypted(*original_);
        record.unlocked = unlocked;
        if (!WriteRenameRecord(record)) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return false;
        }
        noted_ = true;
        return true;
    }

    // The record of a move to another volume, before the share is
    // forbidden or locked: a cut from here until smb.conf names it anew is
    // settled where its data is (an encrypted share's, its lower folder).
    bool NoteMove(bool unlocked)
    {
        move_.oldName = previous_->szName;
        move_.oldPath = previous_->szPath;
        move_.newName = share_->szName;
        move_.newPath = share_->szPath;
        move_.moved = true;
        move_.encrypted = Encrypted(*original_);
        move_.unlocked = unlocked;
        move_.wasForbidden = (original_->flags & KEST_SHARE_FORBIDDEN) != 0;
        move_.forbidden = (share_->flags & KEST_SHARE_FORBIDDEN) != 0;
        if (!WriteRenameRecord(move_)) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return false;
        }
        noted_ = true;
        return true;
    }

    // Once the change is done or undone: the record goes, or, after a
    // failure, settles what the undo left where smb.conf has the share.
    void Unnote(bool done)
    {
        if (!noted_) {
            return;
        }
        kest::core::ErrKeeper keep;
        noted_ = false;
        if (done ? !ClearRenameRecord() : SettleShareRename(db_) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d the rename of share [%s] is settled by the next change",
                     previous_->szName);
        }
    }

    // The folders renamed in place (the lower folders lie beside them) on
    // their medium before smb.conf names the new one: else a power cut could
    // take a rename back after the record of it went.
    bool PlacesDurable() const
    {
        for (const char *path : {previous_->szPath, share_->szPath}) {
            if (!kest::core::SyncFolderOf(path)) {
                QLIB_LOG(LOG_ERR, "%s:%d the folder of [%s] cannot be synced, errno=%m", path);
                return false;
            }
        }
        return true;
    }

    bool LowerExists()
    {
        std::string lower;
        return EncAction(KEST_SHARE_ENC_PATH_GET, share_->szName, share_, 0, &lower) == 0 &&
               IsDir(lower.c_str());
    }

    int PlaceData()
    {
        KESTSHARE &r = *previous_;
        int step = mode_ == Mode::kEncrypt ? KEST_SHARE_MOVE_INTO_ENC : KEST_SHARE_MOVE_TO_TMP;
        bool changes = mode_ == Mode::kDecrypt || oldPath_ != share_->szPath;
        if (!changes) {
            undo_.Commit();
            // Renamed with its path kept, an encrypted share's key still
            // follows its name: a cut is settled by the record.
            return !Encrypted(*original_) || strcmp(r.szName, share_->szName) == 0 ||
                           NoteRename(false)
                       ? 0
                       : -1;
        }
        if (hasMount_) {
            QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
            return -1;
        }
        if (ShareWriteBioCheckAndSet(share_->szPath) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to Check and Set write bio of share[%s]",
                     share_->szName);
        }
        std::string oldVolume = ShareVolumeOf(oldPath_.c_str());
        std::string newVolume = ShareVolumeOf(share_->szPath);
        if (oldVolume.empty() || newVolume.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d Illegal path old:[%s], new:[%s]", oldPath_.c_str(),
                     share_->szPath);
            return -1;
        }
        volumeChanged_ = oldVolume != newVolume;
        const bool relock = mode_ == Mode::kPlain &&
                            (original_->flags & KEST_SHARE_ENC_MASK) == KEST_SHARE_ENC_DECRYPTED;
        if (!volumeChanged_ && step != KEST_SHARE_MOVE_INTO_ENC && mode_ != Mode::kDecrypt) {
            placement_ = Placement::kInPlace;
            if (ShareFolderOccupied(share_->szPath)) {
                QLIB_LOG(LOG_ERR, "%s:%d [%s] exists and is not empty", share_->szPath);
                QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
                return -1;
            }
            return NoteRename(relock) && (!relock || Relock() == 0) ? 0 : -1;
        }
        // An encrypted share's data is its lower folder, which follows it
        // after the store; its mount point is never copied as plain data.
        const bool lowerMoves = Encrypted(*original_) && mode_ != Mode::kDecrypt;
        if (lowerMoves && !NoteMove(relock)) {
            return -1;
        }
        if (relock && Relock() != 0) {
            return -1;
        }
        placement_ = Placement::kCross;
        if (lowerMoves) {
            return 0;
        }
        if (step != KEST_SHARE_MOVE_INTO_ENC) {
            if (mode_ != Mode::kDecrypt && ShareFolderOccupied(share_->szPath)) {
                QLIB_LOG(LOG_ERR, "%s:%d [%s] exists and is not empty", share_->szPath);
                QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
                return -1;
            }
            if ((mode_ == Mode::kPlain && !NoteMove(false)) ||
                ShareForbid(db_, &r, oldName_) != 0) {
                return -1;
            }
            RecordUndo(oldName_);
        }
        if (ShareMoveStep(&dataMove_, oldPath_.c_str(), share_->szPath, step, option_) != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s",
                     static_cast<unsigned>(step), oldPath_.c_str(), share_->szPath);
            return -1;
        }
        if (step == KEST_SHARE_MOVE_INTO_ENC) {
            undo_.Commit();
        } else {
            staged_ = true;
            stagedUndo_ = undo_.Push([this] {
                ShareMoveStep(&dataMove_, nullptr, share_->szPath, KEST_SHARE_MOVE_CLEAN_TMP,
                              nullptr);
            });
        }
        return 0;
    }

    // The new record stored, and everything that refers to the share
    // following it; the data last.
    int Store()
    {
        if (KESTShareDBSet(db_, oldName_, share_) != 0) {
            return -1;
        }
        RecordUndo(share_->szName);
        KESTSHARE &r = *previous_;
        bool pathMoved = strcmp(r.szPath, share_->szPath) != 0;
        if (QLIBCConfIsSupported("supportNFS") == 1 && pathMoved) {
            if (KESTNFSRuleChangePath(KEST_NFS_EXPORTS, r.szPath, share_->szPath) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to change path from %s to %s", r.szPath,
                         share_->szPath);
            } else {
                undo_.Push([this] {
                    KESTNFSRuleChangePath(KEST_NFS_EXPORTS, share_->szPath, previous_->szPath);
                });
            }
        }
        if (CopyDestinations() != 0 || FtpRoot() != 0) {
            return -1;
        }
        DefaultShare();
        if (services::KESTServiceShareUpdate(r.szName, share_->szName, share_->szPath) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to update service linke from %s to %s.", r.szName,
                     share_->szName);
        }
        if (EncFollowUp() != 0) {
            return -1;
        }
        return FinalPlacement();
    }

    int CopyDestinations()
    {
        struct Kind {
            const char *support;
            int kind;
            const char *message;
        };
        for (const Kind &k :
             {Kind{"sdcopy", KEST_USBCOPY_SD, "%s:%d Failed to get SDCopy destination folder"},
              Kind{"usbcopy", KEST_USBCOPY_USB,
                   "%s:%d Failed to get USBCopy destination folder"}}) {
            if (QLIBCConfIsSupported(k.support) != 1) {
                continue;
            }
            char value[kValueSize] = "";
            int read = USBCopyDestFolderRead(k.kind, value, sizeof value);
            if (read < 0 || (read > 0 && strcmp(value, oldName_) == 0 &&
                             USBCopySetDestFolder(k.kind, share_) != 0)) {
                QLIBCLog(LOG_ERR, k.message, QLIB_SOURCE_FILE, __LINE__);
                return -1;
            }
        }
        return 0;
    }

    int FtpRoot()
    {
        char value[kValueSize] = "";
        int read = QLIBCFileGetKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_FTP_ROOT, value,
                                        sizeof value, 0);
        if (read < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileGetKeyValue failed!! kesterr=[0x%04X]",
                     QLIBCErrGet());
            return -1;
        }
        if (read > 0 && QLIBCUnicodeUTF8StrCaseCmp(value, oldName_) == 0 &&
            QLIBCINFOSetKeyValue(KEST_SHARE_KEY_FTP_ROOT, share_->szName) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileGetKeyValue failed!! kesterr=[0x%04X]",
                     QLIBCErrGet());
            return -1;
        }
        return 0;
    }

    void DefaultShare()
    {
        char value[32] = "";
        int read = QLIBCFileGetKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_DEFSHARE, value,
                                        sizeof value, 0);
        // Unread, the default share is not known to be absent: it stays.
        if (read < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d %s cannot be read: left as it is, kesterr=0x%04X",
                     KEST_SHARE_KEY_DEFSHARE, QLIBCErrGet());
            return;
        }
        bool absent = read == 0 || value[0] == '\0';
        const char *current = absent ? KEST_SHARE_DEFAULT_DEFSHARE : value;
        const char *write = strcmp(current, previous_->szName) == 0 ? share_->szName
                            : absent                                ? KEST_SHARE_DEFAULT_DEFSHARE
                                                                    : nullptr;
        if (write != nullptr && QLIBCINFOSetKeyValue(KEST_SHARE_KEY_DEFSHARE, write) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to set key value(%s=\"%s\").", KEST_SHARE_KEY_DEFSHARE,
                     write);
        }
    }

    int EncFollowUp()
    {
        KESTSHARE &r = *previous_;
        if (mode_ == Mode::kDecrypt) {
            SetEncState(&r, KEST_SHARE_ENC_DECRYPTED);
            std::string lower;
            if (EncAction(KEST_SHARE_ENC_PATH_GET, r.szName, &r, 0, &lower) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d get encpath [%s] failed.", r.szName);
                return -1;
            }
            keptKey_.Keep(r.szName);
            if (EncAction(KEST_SHARE_ENC_DISSOLVE_KEEP, r.szName, &r) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Delete old data failed.");
                keptKey_.Forget();
                return -1;
            }
            // The staged plain copy is kept if the change fails from here on.
            undo_.Drop(stagedUndo_);
            undo_.Push([this] { DissolveUndo(); });
            // The encrypted data goes back to its folder until the plain
            // copy is in place, rather than being cleared off the share's
            // path before it.
            if (!IsDir(lower.c_str()) && rename(share_->szPath, lower.c_str()) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", share_->szPath,
                         lower.c_str());
            }
            keptLower_ = lower;
            return 0;
        }
        if (mode_ == Mode::kEncrypt) {
            if (!(share_->flags & KEST_SHARE_AUTODECRYPT) &&
                EncAction(KEST_SHARE_ENC_KEY_WRITE, share_->szName, share_,
                          KEST_SHARE_KEY_STORED) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Key re-encrypt failed.");
                return -1;
            }
            return 0;
        }
        if (!Encrypted(*original_)) {
            return 0;
        }
        if (placement_ == Placement::kUnchanged) {
            return strcmp(r.szName, share_->szName) == 0 ? 0 : KeyFollowsName();
        }
        std::string newLower;
        std::string oldLower;
        if (EncAction(KEST_SHARE_ENC_PATH_GET, share_->szName, share_, 0, &newLower) != 0 ||
            EncAction(KEST_SHARE_ENC_PATH_GET, r.szName, &r, 0, &oldLower) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d get encpath [%s] failed.", share_->szName);
            return -1;
        }
        int moved = placement_ == Placement::kInPlace
                        ? QLIBCFileRename(oldLower.c_str(), newLower.c_str())
                        : MoveLower(oldLower, newLower);
        if (moved != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to move data: old path: %s, new path: %s",
                     oldLower.c_str(), newLower.c_str());
            return -1;
        }
        // Moved across, the data is committed with its copy; renamed in
        // place, it goes back with the record when a later step fails, and
        // so does its key: the share opens again at its old name.
        if (placement_ == Placement::kCross) {
            undo_.Commit();
        }
        undo_.Push([oldLower, newLower] {
            if (QLIBCFileRename(newLower.c_str(), oldLower.c_str()) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to move data: old path: %s, new path: %s",
                         newLower.c_str(), oldLower.c_str());
            }
        });
        return KeyFollowsName();
    }

    // The lower folder copied to the other volume through its "@tmp" and put
    // in place, its record telling a cut from then on that the data may be
    // there. 0 or -1, the staged copy gone unless the old one is gone.
    int MoveLower(const std::string &oldLower, const std::string &newLower)
    {
        ShareMoveContext lowerMove;
        if (ShareMoveStep(&lowerMove, oldLower.c_str(), newLower.c_str(), KEST_SHARE_MOVE_TO_TMP,
                          option_) != 0) {
            return -1;
        }
        move_.placing = true;
        if (!WriteRenameRecord(move_)) {
            kest::core::ErrKeeper keep;
            noted_ = false;
            ShareMoveStep(&lowerMove, nullptr, newLower.c_str(), KEST_SHARE_MOVE_CLEAN_TMP,
                          nullptr);
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return -1;
        }
        if (ShareMoveStep(&lowerMove, oldLower.c_str(), newLower.c_str(), KEST_SHARE_MOVE_FROM_TMP,
                          nullptr) != 0) {
            kest::core::ErrKeeper keep;
            // The old lower folder is still whole: the staged copy is not needed.
            if (IsDir(oldLower.c_str())) {
                ShareMoveStep(&lowerMove, nullptr, newLower.c_str(), KEST_SHARE_MOVE_CLEAN_TMP,
                              nullptr);
            }
            return -1;
        }
        return 0;
    }

    // The share's key under its new name.
    int KeyFollowsName()
    {
        KESTSHARE &r = *previous_;
        // Pushed before the key is touched: a rename that fails half-way is
        // taken back too.
        const bool hadNewKey = KeyFileStands(share_->szName);
        undo_.Push([this, hadNewKey] { KeyBack(hadNewKey); });
        if (EncAction(KEST_SHARE_ENC_RENAME, share_->szName, &r) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rename encrypted key [%s] -> [%s].", r.szName,
                     share_->szName);
            return -1;
        }
        return 0;
    }

    static bool KeyFileStands(const char *name)
    {
        struct stat st;
        return lstat(kest::shares::enc::KeyFileOf(name).c_str(), &st) == 0;
    }

    // The share's key back under its old name: renamed back once it went
    // over; else the old key stands as it was, and a key this change made
    // under the new name goes.
    void KeyBack(bool hadNewKey)
    {
        if (!KeyFileStands(previous_->szName)) {
            if (EncAction(KEST_SHARE_ENC_RENAME, previous_->szName, share_) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to rename encrypted key [%s] -> [%s].",
                         share_->szName, previous_->szName);
            }
        } else if (!hadNewKey) {
            unlink(kest::shares::enc::KeyFileOf(share_->szName).c_str());
        }
    }

    int FinalPlacement()
    {
        KESTSHARE &r = *previous_;
        if (placement_ == Placement::kCross && staged_) {
            // From here the data may be in its new place.
            if (move_.moved) {
                move_.placing = true;
                if (!WriteRenameRecord(move_)) {
                    noted_ = false;
                    QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                    return -1;
                }
            }
            if (ShareMoveStep(&dataMove_, oldPath_.c_str(), share_->szPath,
                              KEST_SHARE_MOVE_FROM_TMP, nullptr) != 0) {
                QLIB_LOG(LOG_ERR,
                         "%s:%d Failed to Move tmp data to new share: old path: %s, new path: %s",
                         oldPath_.c_str(), share_->szPath);
                // The staged copy stays: the data did not arrive.
                staged_ = false;
                undo_.Drop(stagedUndo_);
                return -1;
            }
            staged_ = false;
            if (!keptLower_.empty()) {
                SHAREIRemoveDir(keptLower_.c_str(), 0);
                keptLower_.clear();
                keptKey_.Forget();
            }
        } else if (placement_ == Placement::kInPlace) {
            // A locked share's mount point may be gone: its data is the lower
            // folder, renamed already.
            bool nothing = Encrypted(*original_) && !IsDir(r.szPath);
            if (!nothing) {
                if (QLIBCFileRename(r.szPath, share_->szPath) != 0) {
                    QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
                    return -1;
                }
                KESTEARename(r.szPath, share_->szPath, -1, nullptr);
                // Until smb.conf names it there.
                undo_.Push([this] {
                    if (QLIBCFileRename(share_->szPath, previous_->szPath) == 0) {
                        KESTEARename(share_->szPath, previous_->szPath, -1, nullptr);
                    } else {
                        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m",
                                 share_->szPath, previous_->szPath);
                    }
                });
            }
            return 0;
        }
        undo_.Commit();
        return 0;
    }

    // The undo steps of a failure whose data did not reach the new share:
    // the previous record, smb.conf and the data as they were.

    // The stored record back as it was, under the key it is stored by then;
    // one step, whichever of the forbid, the relock and the store came first.
    void RecordUndo(const char *key)
    {
        UndoList::Step undo = [this, key] {
            if (KESTShareDBSet(db_, key, original_.get()) != 0 ||
                kest::shares::share::DumpShareChange(db_, {key, oldName_, original_->szName}) !=
                    0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to restore share %s", original_->szName);
            }
        };
        if (recordUndo_ == UndoList::kNone) {
            recordUndo_ = undo_.Push(std::move(undo));
        } else {
            undo_.Replace(recordUndo_, std::move(undo));
        }
    }

    // An encrypt's plain data back from its backup name, the lower folder
    // the unlock made removed.
    void BackupUndo()
    {
        rmdir(previous_->szPath);
        if (!lowerExisted_) {
            std::string lower;
            if (EncAction(KEST_SHARE_ENC_PATH_GET, share_->szName, share_, 0, &lower) == 0) {
                kest::core::RemoveTreeAt(lower);
            }
        }
        if (RenameBeside(backup_, previous_->szPath)) {
            KESTEARename(backup_.c_str(), previous_->szPath, -1, nullptr);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rename[%s]->[%s], errno=%m", backup_.c_str(),
                     previous_->szPath);
        }
    }

    // A decrypt whose plain data did not arrive: the share stays encrypted,
    // locked, its plain copy kept in "@tmp".
    void DissolveUndo()
    {
        if (keptLower_.empty()) {
            return;
        }
        keptKey_.PutBack();
        SetEncState(original_.get(), KEST_SHARE_ENC_LOCKED);
        QLIB_LOG(LOG_ERR,
                 "%s:%d share [%s] stays encrypted; its decrypted copy is kept below [%s/%s]",
                 original_->szName, ShareVolumeOf(share_->szPath).c_str(), KEST_SHARE_TMP_DIR);
    }

    KEST_SHARE_DB *db_;
    const char *oldName_;
    KESTSHARE *share_;
    const KEST_COPY_OPTION *option_;
    Share previous_ = NoShare();  // the stored record, changed as the share moves
    Share original_ = NoShare();  // as it was stored
    Mode mode_ = Mode::kPlain;
    Placement placement_ = Placement::kUnchanged;
    std::string oldPath_;
    std::string backup_;
    bool hasMount_ = false;
    bool volumeChanged_ = false;
    bool lowerExisted_ = true;
    bool staged_ = false;  // the data is in "@tmp", to go to the new path after the store
    UndoList undo_;
    size_t recordUndo_ = UndoList::kNone;
    size_t stagedUndo_ = UndoList::kNone;
    KeptKey keptKey_;
    std::string keptLower_;      // a decrypt's encrypted data, until the plain copy is in place
    bool noted_ = false;         // the rename in place has its record
    RenameRecord move_;          // a move to another volume, as its record holds it
    ShareMoveContext dataMove_;  // the share's data on its way there
};

// Under the smb.conf lock: the name checked against the database, the share
// created or changed, its smb.conf sections written, and its right map and
// time-machine name following it. 0 or -1.
int SetLocked(KEST_SHARE_DB *db, const char *oldName, KESTSHARE *share,
              const KEST_COPY_OPTION *option, bool *volumeChanged)
{
    std::string key;
    if (ShareKey(share->szName, key) != 0) {
        return -1;
    }
    if (key.empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    bool stored = KESTShareDBCheckExists(db, key.c_str(), static_cast<int>(key.size())) == 1;
    bool sameName = oldName != nullptr && QLIBCUnicodeUTF8StrCaseCmp(oldName, share->szName) == 0;
    if (sameName != stored) {
        QLIB_ERR_SET(sameName ? QLIB_ERR_SHARE_NOT_FOUND : QLIB_ERR_SHARE_DB_SET);
        return -1;
    }
    if (oldName != nullptr) {
        std::string oldKey;
        if (ShareKey(oldName, oldKey) != 0) {
            return -1;
        }
        if (KESTShareDBCheckExists(db, oldKey.c_str(), static_cast<int>(oldKey.size())) != 1) {
            QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
            return -1;
        }
    }
    QLIBCErrSetCode(QLIB_ERR_NONE);
    share->flags |= KESTShareNameFlagsGet(share->szName);
    if (oldName == nullptr) {
        if (Create(db, share) != 0 ||
            kest::shares::share::DumpShareChange(db, {share->szName}) != 0) {
            return -1;
        }
    } else {
        Change change(db, oldName, share, option);
        if (change.Run() != 0) {
            return -1;
        }
        *volumeChanged = change.VolumeChanged();
    }
    kest::core::ErrKeeper keep;
    if (oldName != nullptr) {
        if (KESTShareMapSet(oldName, share, nullptr) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to set share right map: old name: %s, new name: %s, errno=0x%04X",
                oldName, share->szName, QLIBCErrGet());
        }
        if (services::KESTAFPTimeMachineSet(oldName, share->szName) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X",
                oldName, share->szName, QLIBCErrGet());
        }
    } else if (KESTShareMapSet(share->szName, share, nullptr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set share right map: [%s], errno=0x%04X", share->szName,
                 QLIBCErrGet());
    }
    return 0;
}

int SetUnderLock(const char *oldName, KESTSHARE *share, const KEST_COPY_OPTION *option,
                 bool *volumeChanged)
{
    if (QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_EXCLUSIVE, kLockTimeout) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    SettleRenameLocked();
    ShareChangeScope running;
    int rc = -1;
    KEST_SHARE_DB *db = KESTShareDBOpenDefault();
    if (db == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    } else {
        rc = SetLocked(db, oldName, share, option, volumeChanged);
        KESTShareDBClose(db);
    }
    bool unlocked;
    {
        kest::core::ErrKeeper keep;
        unlocked = QLIBCFileUnlock(KEST_SHARE_LOCK_BIT) == 0;
    }
    if (!unlocked) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        return -1;
    }
    return rc;
}

// The index and ACL work after a successful change.
void AfterSuccess(const KESTSHARE *previous, const KESTSHARE &share, bool volumeChanged)
{
    kest::core::ErrKeeper keep;
    bool indexed = share.flags & KEST_SHARE_FILEINDEX;
    bool locked = ShareIsLockedState(share.flags);
    if (previous != nullptr && (previous->flags & KEST_SHARE_FILEINDEX)) {
        if (indexed && !locked) {
            KESTFIndexNotify(share.szName, KEST_FINDEX_START);
        }
    } else if (indexed && !locked) {
        KESTShareFIndexSet(1, share.szName);
    }
    if ((share.flags & KEST_SHARE_EDIT_ACL) &&
        (previous == nullptr || !(previous->flags & KEST_SHARE_EDIT_ACL))) {
        AclToolRun("-set-share-default-perm", share.szPath);
    }
    if (previous != nullptr && (share.flags & KEST_SHARE_MEDIAINDEX) && volumeChanged) {
        KESTIndexAdd(share.szPath, nullptr, KEST_INDEX_OP_ADD_DIR);
    }
}

}  // namespace

int KESTShareSet(const char *szOldName, KESTSHARE *pShare, const KEST_COPY_OPTION *pOption)
{
    QLIB_ARG_CHECK(nullptr != pShare, 0, -1);
    // Before the previous share is read: until then the database may name
    // it as smb.conf does not.
    SettleRenameCutShort();
    if (BlQLIBIsShareName(pShare->szName) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad BlQLIBIsShareName with %s",
                 pShare->szName != nullptr ? pShare->szName : "");
        QLIB_ERR_SET(QLIB_ERR_BAD_SHARE_NAME);
        return -1;
    }
    // A record the database would refuse is refused before anything moves.
    if (!Share(KESTShareAlloc(pShare), KESTShareFree)) {
        return -1;
    }
    // The old name may name the share's key files.
    if (szOldName != nullptr &&
        !kest::core::CheckPathComponent(szOldName, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_SHARE_NAME, KEST_CHECK_SITE)) {
        return -1;
    }
    Share previous = NoShare();
    if (szOldName != nullptr) {
        KESTSHARE *read = nullptr;
        if (KESTShareGet(szOldName, &read) != 0) {
            KESTShareFree(read);
            return -1;
        }
        previous.reset(read);
        // The same path is asked about once: the volume's state is
        // gathered from every space.
        if (ShareVolumeIsWritable(pShare->szPath) != 1 ||
            (strcmp(previous->szPath, pShare->szPath) != 0 &&
             ShareVolumeIsWritable(previous->szPath) != 1)) {
            return -1;
        }
    }
    IndexPrep index;
    if (index.Prepare(previous.get(), *pShare) != 0) {
        return -1;
    }
    auto ctx = std::make_unique<SharePlugin>();
    *ctx = SharePlugin{};
    ctx->pPrevious = previous.get();
    ctx->pShare = pShare;
    if (QLIBPluginInit("share", "share_set", &ctx->plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin init" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        ctx->plugin.fInit = 0;
        index.Undo(previous.get());
        return -1;
    }
    if (SharePluginExec(QLIB_PLUGIN_ACTION_PRE, ctx.get()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (PRE)");
    }
    QLIBCErrSetCode(QLIB_ERR_NONE);
    bool volumeChanged = false;
    int rc = SetUnderLock(szOldName, pShare, pOption, &volumeChanged);
    if (rc == 0 && previous) {
        kest::core::ErrKeeper keep;
        if (KESTS2SWatchedShareUpdate(previous.get(), pShare) != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d Failed to update S2S watched share. remove share:[%s], add share:[%s]",
                     previous->szName, pShare->szName);
        }
    }
    if (rc == 0) {
        AfterSuccess(previous.get(), *pShare, volumeChanged);
    }
    ctx->result = rc == 0 ? 0 : -1;
    {
        kest::core::ErrKeeper keep;
        if (SharePluginExec(QLIB_PLUGIN_ACTION_POST, ctx.get()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (POST)");
        }
        if (QLIBPluginExit(&ctx->plugin) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin exit" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        }
    }
    if (rc != 0) {
        index.Undo(previous.get());
    }
    return rc;
}
