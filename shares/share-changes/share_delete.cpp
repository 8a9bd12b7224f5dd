// Deleting shares: their records and data, their key files, and what else
// names them, with the plugins told before and after.

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "err_keeper.h"
#include "kest_fs.h"
#include "kest_nfs.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "kest_share_index.h"
#include "kest_usbcopy.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "program_run.h"
#include "qlib_proc.h"
#include "qlib_unicode.h"
#include "encryption/share_enc_dissolve.h"
#include "encryption/share_enc_keys.h"
#include "service_share_lookups.h"
#include "share-db/share_conf_regenerate.h"
#include "share_change_notices.h"
#include "share_delete_ctx.h"
#include "share_rename_record.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

using namespace kest::shares;
namespace enc = kest::shares::enc;

// Used for both the shared lock of Lookup and the exclusive lock of DeleteAll.
constexpr int kLockTimeout = 5;
constexpr int kValueSize = 492;
// Disc images and network shares: the mounts inside a share that are undone
// before it goes.
constexpr int kIsoRemoteMask = (1 << KEST_FS_CIFS) | (1 << KEST_FS_ISO9660) | (1 << KEST_FS_UDF);
// The service id for which FollowUps also starts kWpevent.
constexpr int kWatchpostId = 9;
constexpr const char *kWpevent = "/usr/kest/bin/wpevent";

// A record that holds only the name, for a name that is not stored.
KESTSHARE *Placeholder(const char *name)
{
    // The record and its text share one zeroed block: the name sits right after the struct, and
    // the other strings point at its terminator. For "abc" they point at text + 3, so they read as
    // empty rather than null. Returns null when the allocation fails.
    size_t length = strlen(name);
    auto *share = static_cast<KESTSHARE *>(calloc(1, sizeof(KESTSHARE) + length + 1));
    if (share == nullptr) {
        return nullptr;
    }
    char *text = reinterpret_cast<char *>(share + 1);
    memcpy(text, name, length + 1);
    share->szName = text;
    share->szComment = share->szPath = share->szInvalidUsers = share->szWriteList =
        share->szReadList = text + length;
    share->cbAlloc = static_cast<uint32_t>(sizeof(KESTSHARE) + length + 1);
    return share;
}

// The state of one KESTShareDelete call. Lookup fills the records, ReadDestinations the copy
// destinations, and DeleteAll deletes the shares while collecting in parked and keys what may only
// be destroyed later. RemoveParked and RemoveKeys then finish that work, after the lock is
// released and smb.conf is written.
struct Deletion {
    const char **names;
    int count;
    // Only KEST_SHARE_DELETE_CLEAN_DATA removes the data; with another value it stays.
    int cleanData;
    PQLIBMRESULT *ppResult;
    // Entry i belongs to names[i] and to code i. The records are owned here and freed by the
    // destructor. The plugin context points into this vector, so it must not be resized once
    // Lookup has filled it.
    std::vector<KESTSHARE *> shares;
    // What was parked in "@tmp", and the folder that was parked: only that
    // folder is removed, walked through its own descriptors.
    struct Parked {
        std::string path;
        kest::core::NodeId id;
    };
    std::vector<Parked> parked;
    KEST_SHARE_DELETE_CTX ctx{};
    std::string sdCopy;
    std::string usbCopy;
    // Set only once the share that the SD copy destination names has really been deleted;
    // DeleteAll resets the destination on this flag.
    bool sdLeaves = false;
    bool usbLeaves = false;
    // The key files of dissolved shares, removed (or kept with the data)
    // only once smb.conf no longer names the share.
    struct Key {
        std::string path;
        std::string name;
        // The folder the kept data lies in. RemoveKeys removes the key files when this is empty
        // and otherwise hands the folder to KeyFileKeep.
        std::string data;
    };
    std::vector<Key> keys;

    ~Deletion()
    {
        for (KESTSHARE *share : shares) {
            KESTShareFree(share);
        }
    }

    int *Codes() { return QLIBCMResultCoreErrorsGet(*ppResult); }

    // The records of the names, read under the shared lock; a name that is
    // not stored gets a placeholder and its code. The number found, or -1.
    int Lookup()
    {
        if (QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_SHARED, kLockTimeout) != 0) {
            QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
            return -1;
        }
        SettleRenameLocked();
        KEST_SHARE_DB *db = KESTShareDBOpenDefault();
        if (db == nullptr) {
            QLIBCFileUnlock(KEST_SHARE_LOCK_BIT);
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
        int found = 0;
        int rc = 0;
        shares.assign(static_cast<size_t>(count), nullptr);
        for (int i = 0; i < count && rc == 0; ++i) {
            // This is also the code KESTShareDelete gives every entry at the start. An entry that
            // still has it after Lookup counts as found and pending, and DeleteAll takes up only
            // such entries.
            int code = QLIB_ERR_OPERATION_FAILED;
            if (!kest::core::CheckPathComponent(names[i], kest::core::kPathComponentMax,
                                                QLIB_ERR_BAD_SHARE_NAME, KEST_CHECK_SITE)) {
                // Such a name is no share's: nothing is looked up by it.
                code = QLIBCErrGet();
                // With QLIB_ERR_BAD_PARAMETER the slot stays null; DeleteAll and
                // ShareDeletePluginExec both skip null records.
                if (code != QLIB_ERR_BAD_PARAMETER) {
                    shares[i] = Placeholder(names[i]);
                }
            } else if (KESTShareDBGet(db, names[i], &shares[i]) == 0) {
                ++found;
            } else {
                QLIB_LOG(LOG_ERR, "%s:%d Fail to get share info");
                code = QLIBCErrGet();
                // Whatever the failed read left in the slot is released before the placeholder
                // takes its place, or it would leak.
                KESTShareFree(shares[i]);
                shares[i] = Placeholder(names[i]);
            }
            // A found share is not written, as its entry already holds the pending code. A result
            // that cannot be stored ends the loop, and Lookup then returns -1 whatever was found.
            if (code != QLIB_ERR_OPERATION_FAILED &&
                QLIBCMResultSetCoreError(*ppResult, i, code) != 0) {
                QLIB_LOG(LOG_DEBUG, "%s:%d QLIBCMResultSetCoreError fail");
                rc = -1;
            }
        }
        KESTShareDBClose(db);
        QLIBCFileUnlock(KEST_SHARE_LOCK_BIT);
        return rc == 0 ? found : -1;
    }

    int ReadDestinations()
    {
        // Pairs each copy feature with the member that takes its destination share. An unsupported
        // feature is skipped and its member stays empty. A failed read returns -1 before DeleteAll
        // has run, so no share is deleted without knowing whether a copy destination names it.
        struct Kind {
            const char *support;
            int kind;
            std::string *value;
            const char *message;
        };
        for (const Kind &k : {Kind{"sdcopy", KEST_USBCOPY_SD, &sdCopy,
                                   "%s:%d Failed to get SDCopy destination folder"},
                              Kind{"usbcopy", KEST_USBCOPY_USB, &usbCopy,
                                   "%s:%d Failed to get USBCopy destination folder"}}) {
            if (QLIBCConfIsSupported(k.support) != 1) {
                continue;
            }
            char value[kValueSize] = "";
            if (USBCopyGetDestFolder(k.kind, value, sizeof value) != 0) {
                QLIBCLog(LOG_ERR, k.message, QLIB_SOURCE_FILE, __LINE__);
                return -1;
            }
            *k.value = value;
        }
        return 0;
    }

    // Deletes one share: its disc-image and network mounts undone, then its
    // index, its data (parked or kept), its record and what else names it. 0
    // deleted, else the share's code.
    int DeleteOne(KEST_SHARE_DB *db, KESTSHARE *share, bool mapExists, bool nfs)
    {
        const char *path = share->szPath;
        bool encrypted = share->flags & KEST_SHARE_ENC_DECRYPTED;
        // A failed check is only logged here. Park asks again and refuses on any answer but 0, so
        // data that is to be removed is still held back, while a plain share whose data stays goes
        // on to be deleted. Encrypted shares skip the unmount and are left to DissolveEncrypted.
        int mounts = KESTFSHasMountPoint(path);
        if (mounts < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to check KESTFSHasMountPoint(%s)" QLIB_ERR_FMT, path,
                     QLIB_ERR_ARGS);
        } else if (mounts == 1 && !encrypted &&
                   KESTFSIsoRemoteUnmount(path, kIsoRemoteMask, 1) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Fail to delete share (%s, %s), because fail to unmount iso/remote mount points",
                share->szName, path);
            return QLIB_ERR_SHARE_MOUNTED;
        }
        // The indexer is told to stop before the folder is moved away or the record goes.
        if (share->flags & KEST_SHARE_FILEINDEX) {
            KESTFIndexNotify(share->szName, KEST_FINDEX_STOP);
        }
        // The share map matters only for external volumes, matched by prefix:
        // "/volumeUSB1/usbshare" has its section removed, "/volume1/photo" does not.
        if (mapExists &&
            (strncmp(path, "/volumeUSB", 10) == 0 || strncmp(path, "/volumeSATA", 11) == 0)) {
            QLIBCFileRemoveSection(KEST_SHARE_MAP, share->szName);
        }
        // Compared now but recorded in the members only after the data steps below, so a share
        // that stays does not get its copy destination reset.
        bool sd = strcmp(share->szName, sdCopy.c_str()) == 0;
        bool usb = strcmp(share->szName, usbCopy.c_str()) == 0;
        KESTIndexAddByOp(path, KEST_INDEX_OP_DEL_FILE);
        // The data is dealt with before the record: if it cannot be moved, the early return leaves
        // the record in the database. DissolveEncrypted handles both keeping and removing the
        // data, while a plain share whose data stays needs no step here.
        if (encrypted) {
            int code = DissolveEncrypted(share);
            if (code != 0) {
                return code;
            }
        } else if (cleanData == KEST_SHARE_DELETE_CLEAN_DATA) {
            int code = Park(share, path);
            if (code != 0) {
                return code;
            }
        }
        // A record that is already gone is fine, since the lock was released between Lookup and
        // DeleteAll. Another failure is only logged, because the data may have been parked by now,
        // and the share still counts as deleted.
        if (KESTShareDBDelete(db, share->szName) != 0 && QLIBCErrGet() != QLIB_ERR_NOT_FOUND) {
            QLIB_LOG(LOG_WARNING, "%s:%d Failed to delete the share: %s", share->szName);
        }
        sdLeaves = sdLeaves || sd;
        usbLeaves = usbLeaves || usb;
        FollowUps(share, nfs);
        return 0;
    }

    // The share's data folder into "@tmp", to be removed with the others. 0,
    // or the share's code.
    int Park(const KESTSHARE *share, const char *folder)
    {
        // Whatever is still mounted inside would be removed with the
        // share's folder: such a share stays, data and all.
        if (KESTFSHasMountPoint(share->szPath) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Fail to delete share (%s, %s), because fail to unmount iso/remote mount points",
                share->szName, share->szPath);
            return QLIB_ERR_SHARE_MOUNTED;
        }
        // The mount check above looks at the share's path, while the folder moved here can be
        // another one: DissolveEncrypted passes the lower folder.
        kest::core::Folder parent;
        std::string name;
        struct stat st;
        // The folder's identity is taken before the move. RemoveParked compares it with what it
        // finds at the parked path, so something else put under that name is not removed in its
        // place.
        bool seen = kest::core::OpenTreeParent(folder, &parent, &name) &&
                    parent.StatChild(name.c_str(), &st);
        char target[4096];
        if (KESTShareMove2Tmp(folder, target, sizeof target) != 0) {
            QLIB_LOG(LOG_WARNING, "%s:%d KESTShareMove2Tmp() failed; szPath == [%s]", folder);
            return CodeOr(QLIB_ERR_MOVE_FAILED);
        }
        // A folder that could not be identified is left in "@tmp", because RemoveParked would have
        // nothing to compare it with. The share itself is still deleted, so this returns 0 as
        // well.
        if (seen) {
            parked.push_back({target, kest::core::NodeIdOf(st)});
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] parked as [%s] was not seen before: it stays there",
                     folder, target);
        }
        return 0;
    }

    // Keeps a failure from being returned as 0, which DeleteAll would count as a deletion: when no
    // error is set, the fallback is returned instead.
    static int CodeOr(int fallback) { return QLIBCErrGet() != 0 ? QLIBCErrGet() : fallback; }

    // An encrypted share's lower folder is parked, or put in the share's
    // place when the data stays, before anything else of it goes. 0, or the
    // share's code with the share left as it was.
    int DissolveEncrypted(KESTSHARE *share)
    {
        auto ctx = std::make_unique<KEST_SHARE_ENC_CTX>();
        memset(ctx.get(), 0, sizeof *ctx);
        snprintf(ctx->szShareName, sizeof ctx->szShareName, "%s", share->szName);
        ctx->pShare = share;
        // Needed before either branch below, as both put szKeyPath into keys.
        enc::DefaultKeyPath(ctx.get());
        if (cleanData != KEST_SHARE_DELETE_CLEAN_DATA) {
            if (enc::DissolveData(KEST_SHARE_ENC_DISSOLVE_KEEP, ctx.get()) != 0) {
                return CodeOr(QLIB_ERR_RENAME_FAILED);
            }
            // The share's path goes along as the place of the kept data, so RemoveKeys will keep
            // the key files with it.
            keys.push_back({ctx->szKeyPath, share->szName, share->szPath});
            return 0;
        }
        // Remembers whether the share was unlocked, so that Remount can bring it back to that
        // state if parking fails.
        bool wasUnlocked = false;
        if (enc::LockForDissolve(ctx.get(), &wasUnlocked) != 0) {
            return CodeOr(QLIB_ERR_OPERATION_FAILED);
        }
        // The lower folder is parked, not the share's path, because that is where the encrypted
        // data lies. The share must have been locked first.
        int code = Park(share, ctx->szEncPath);
        if (code != 0) {
            enc::Remount(ctx.get(), wasUnlocked);
            return code;
        }
        // What remains at the share's path goes once the data is parked. A failure is only logged:
        // the deletion can no longer be refused at this point without putting the data back.
        if (!kest::core::RemoveTreeAt(share->szPath)) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove dir");
        }
        keys.push_back({ctx->szKeyPath, share->szName, ""});
        return 0;
    }

    void RemoveKeys()
    {
        for (const Key &key : keys) {
            if (key.data.empty()) {
                enc::KeyFilesRemove(key.path.c_str(), key.name.c_str());
            } else {
                enc::KeyFileKeep(key.path.c_str(), key.name.c_str(), key.data.c_str());
            }
        }
    }

    // Clears the other settings and services that refer to a share already deleted. Each step logs
    // its own failure and the next one still runs, so nothing here changes the share's code.
    static void FollowUps(const KESTSHARE *share, bool nfs)
    {
        if (services::KESTAFPTimeMachineDel(share->szName) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to remove time machine share: %s", share->szName);
        }
        if (nfs && KESTNFSRuleRemove(KEST_NFS_EXPORTS, share->szPath) != 0) {
            QLIB_LOG(LOG_WARNING, "%s:%d Failed to remove the rule of path: %s", share->szPath);
        }
        if (KESTS2SWatchedShareDelete(share) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to delete S2S watched-share. shareName:[%s]",
                     share->szName);
        }
        char root[kValueSize] = "";
        // The anonymous FTP root is compared without regard to case, so a root stored as "Photo"
        // is also cleared when the share "photo" goes.
        if (QLIBCFileGetKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_FTP_ROOT, root, sizeof root,
                                 0) > 0 &&
            QLIBCUnicodeUTF8StrCaseCmp(root, share->szName) == 0) {
            if (QLIBCINFOSetKeyValue(KEST_SHARE_KEY_FTP_ROOT, "") != 0) {
                QLIB_LOG(LOG_WARNING,
                         "%s:%d Failed to clean ftpanonymousroot of /etc/kestinfo.conf");
            }
            // The chroot setting is written only when it is "yes" now, so other values are left
            // untouched.
            if (QLIBCFileCheckKeyValue(KEST_SHARE_INFO_CONF, KEST_SHARE_KEY_FTP_CHROOT, "yes", 0) ==
                    1 &&
                QLIBCINFOSetKeyValue(KEST_SHARE_KEY_FTP_CHROOT, "no") != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to set ftpanonymouschroot of /etc/kestinfo.conf");
            }
        }
        // Only a positive id means that a service belongs to the share. Its link is removed for
        // each such id, but the event clean-up is started for kWatchpostId alone.
        int id = services::KESTServiceIdGet(share->szName);
        if (id > 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Start to del %s with id %d", share->szName, id);
            if (services::KESTServiceLinkRemove(id) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to delete %s with service id: %d", share->szName,
                         id);
            }
            if (id == kWatchpostId && StartWpevent() != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to delete Watchpost DB entries of event");
            }
        }
    }

    // Started and left to run: the event database clean-up is slow.
    static int StartWpevent()
    {
        kest::core::RunOptions detached;
        detached.flags = kest::core::RunOptions::kDetach;
        // The result tells only whether the program was started; how it ends is not seen here.
        return kest::core::Program().Start({kWpevent, "-b"}, detached) ? 0 : -1;
    }

    // Notes a failure that comes after shares were deleted. It is kept apart from the per-share
    // codes, which still say 0 for those shares.
    void PluginError()
    {
        if (QLIBCMResultSetPluginError(*ppResult) != 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d QLIBCMResultSetPluginError fail");
        }
    }

    // Deletes every share found, resets the copy destinations that named one
    // and writes the change to smb.conf, all under the exclusive lock. The
    // number deleted, or -1.
    int DeleteAll()
    {
        // Exclusive, because records and smb.conf are written below. Lookup's lock was released
        // before the PRE scripts ran, so the database is opened again and may have changed since.
        if (QLIBCFileLock(KEST_SHARE_LOCK_BIT | QLIB_LOCK_EXCLUSIVE, kLockTimeout) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Cannot lock smb.conf.");
            QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
            return -1;
        }
        SettleRenameLocked();
        KEST_SHARE_DB *db = KESTShareDBOpenDefault();
        if (db == nullptr) {
            QLIBCFileUnlock(KEST_SHARE_LOCK_BIT);
            QLIB_LOG(LOG_ERR, "%s:%d Connot open the database.");
            QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
            return -1;
        }
        // Lives until the function returns, so it spans the deletions, the smb.conf change and the
        // unlocking.
        ShareChangeScope running;
        bool mapExists = QLIBCFileExist(KEST_SHARE_MAP) == 1;
        bool nfs = QLIBCConfIsSupported("supportNFS") == 1;
        // Errors left from the lookup or the PRE scripts are cleared, so that CodeOr and the check
        // after the loop do not report them as this step's own.
        QLIBCErrSetCode(QLIB_ERR_NONE);
        int deleted = 0;
        int *codes = Codes();
        for (int i = 0; i < count; ++i) {
            // Passes over names that Lookup already gave a code of their own, and slots without a
            // record.
            if (codes[i] != QLIB_ERR_OPERATION_FAILED || shares[i] == nullptr) {
                continue;
            }
            // The code goes straight into the caller's result. With codes 0,
            // QLIB_ERR_SHARE_MOUNTED and 0 for three shares, deleted ends up as 2; one refused
            // share does not stop the others.
            codes[i] = DeleteOne(db, shares[i], mapExists, nfs);
            deleted += codes[i] == 0 ? 1 : 0;
        }
        int rc = deleted;
        // With nothing deleted, smb.conf is not touched. An error set by one of the shares is
        // kept, and QLIB_ERR_SHARE_NOT_FOUND is used only when there is none.
        if (deleted == 0) {
            if (QLIBCErrGet() == QLIB_ERR_NONE) {
                QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
            }
            rc = -1;
        } else {
            for (const auto &[leaves, kind, current] :
                 {std::tuple{sdLeaves, KEST_USBCOPY_SD, &sdCopy},
                  std::tuple{usbLeaves, KEST_USBCOPY_USB, &usbCopy}}) {
                // A destination that cannot be reset is reported as a plugin error; the share
                // stays deleted and the smb.conf change still follows.
                if (leaves &&
                    USBCopyResetShareFolder(kind, current->c_str(), current->c_str()) < 0) {
                    QLIB_LOG(LOG_ERR, "%s:%d Failed to reset share folder: %s", current->c_str());
                    PluginError();
                }
            }
            // Only names whose code is 0 are passed on, so refused shares are not reported as
            // gone.
            std::vector<std::string> gone;
            for (int i = 0; i < count; ++i) {
                if (codes[i] == 0 && shares[i] != nullptr) {
                    gone.emplace_back(shares[i]->szName);
                }
            }
            if (kest::shares::share::DumpShareChange(db, gone) != 0) {
                // Each code is overwritten, including those of names that had failed for another
                // reason. With no 0 left, KESTShareDelete finds no deleted share and returns -1.
                for (int i = 0; i < count; ++i) {
                    codes[i] = QLIB_ERR_OPERATION_FAILED;
                }
                // The parked data and the keys stay until smb.conf no
                // longer names the share.
                parked.clear();
                keys.clear();
                rc = -1;
            }
        }
        KESTShareDBClose(db);
        // A failed unlock sets the error but leaves the returned count as it is, since the
        // deletions have been made.
        if (QLIBCFileUnlock(KEST_SHARE_LOCK_BIT) != 0) {
            QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        }
        return rc;
    }

    void RemoveParked()
    {
        if (parked.empty()) {
            return;
        }
        // "@tmp" is everyone's to write: each parked folder is removed from
        // its parent's descriptor, only while it is the folder that was
        // parked, no link followed below it.
        bool removed = true;
        // Holds the errno of the last folder that failed; the loop goes on, so one stubborn folder
        // does not keep the others from being removed.
        int error = 0;
        for (const Parked &folder : parked) {
            kest::core::Folder parent;
            std::string name;
            if (!kest::core::OpenTreeParent(folder.path, &parent, &name) ||
                !kest::core::RemoveTree(parent, name.c_str(), &folder.id)) {
                error = errno;
                removed = false;
            }
        }
        if (!removed) {
            // Put back because the "%m" in the message reads errno, which later calls in the loop
            // may have changed.
            errno = error;
            QLIB_LOG(LOG_ERR, "%s:%d Remove shares failed. errno=%d/%m", error);
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
            PluginError();
        }
    }
};

}  // namespace

// Deletes the named shares and runs the plugin scripts around it. The result is set up first, then
// come the lookup, the PRE scripts, the deletion under the lock, the removal of parked data and
// keys, and the POST scripts. Deleting some of the names is enough for success: with one share
// deleted and one not stored, it returns 0 unless the plugin result says otherwise, and the caller
// must read the codes to tell them apart.
int KESTShareDelete(const char **pszNames, int count, int blCleanData, PQLIBMRESULT *ppResult)
{
    if (pszNames == nullptr || count < 0 || ppResult == nullptr || *ppResult == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // An empty list succeeds without touching the caller's result.
    if (count == 0) {
        return 0;
    }
    // The initialised result may be a different pointer, so the caller's handle is replaced by it,
    // or set to null on failure. Every entry starts at the pending code that Lookup and DeleteAll
    // rely on.
    PQLIBMRESULT record = QLIBCMResultInit(*ppResult, count, QLIB_ERR_OPERATION_FAILED);
    if (record == nullptr) {
        *ppResult = nullptr;
        return -1;
    }
    *ppResult = record;
    // The shares are looked up as smb.conf has them.
    SettleRenameCutShort();
    // The values are given by position, in the order in which the members are declared. A member
    // added to Deletion or moved within it must be matched here.
    Deletion deletion{pszNames, count, blCleanData, ppResult, {}, {}, {}, {}, {}, false, false, {}};
    // When no name is stored, the call ends here and no plugin script runs.
    if (deletion.Lookup() <= 0) {
        return -1;
    }
    KEST_SHARE_DELETE_CTX &ctx = deletion.ctx;
    // The context points at the same array that DeleteAll writes, so the POST scripts see the
    // final codes without copying them.
    ctx.pCodes = deletion.Codes();
    if (ctx.pCodes == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCMResultCoreErrorsGet fail");
        return -1;
    }
    ctx.count = count;
    ctx.ppShares = deletion.shares.data();
    ctx.cleanData = blCleanData;
    if (QLIBPluginInit("share", "share_delete", &ctx.plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin init" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // A failing PRE script is only logged; it cannot veto the deletion.
    if (ShareDeletePluginExec(QLIB_PLUGIN_ACTION_PRE, &ctx) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (PRE)");
    }
    int deleted = -1;
    if (deletion.ReadDestinations() == 0) {
        deleted = deletion.DeleteAll();
        // Both removals cannot be undone, so they wait until DeleteAll has written smb.conf. The
        // lock is released by then, and a large tree does not hold up other users of it.
        if (deleted > 0) {
            deletion.RemoveParked();
            deletion.RemoveKeys();
        }
    }
    int *codes = deletion.Codes();
    bool any = false;
    for (int i = 0; i < count; ++i) {
        any = any || codes[i] == 0;
    }
    int rc = QLIBCMResultPluginSuccess(*ppResult) == 1 && any ? 0 : -1;
    // Must be set before the POST run, which publishes it as RESULT; during the PRE run it is
    // still 0.
    ctx.result = rc;
    kest::core::ErrKeeper keep;
    if (ShareDeletePluginExec(QLIB_PLUGIN_ACTION_POST, &ctx) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to execute share plugin (POST)");
    }
    if (QLIBPluginExit(&ctx.plugin) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to do plugin exit" QLIB_ERR_FMT, QLIB_ERR_ARGS);
    }
    return rc;
}
