#ifndef KEST_SHARES_SHARE_SET_CHANGE_H
#define KEST_SHARES_SHARE_SET_CHANGE_H

// The parts of KESTShareSet (share_set.cpp): a share created
// (share_set_create.cpp), or changed by a Change: the change's order
// (share_set_change.cpp), where its data goes (share_set_placement.cpp), its
// encryption and key (share_set_encryption.cpp), and the settings that name
// it (share_set_named_settings.cpp).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "file_io.h"
#include "full_io.h"
#include "kest_file_copy.h"
#include "kest_share.h"
#include "kest_share_enc.h"
#include "path_name.h"
#include "qlib_log.h"
#include "share_move_context.h"
#include "share_rename_record.h"
#include "undo_list.h"
#include "encryption/share_enc_keys.h"

namespace kest::shares::share_set {

using Share = std::unique_ptr<KESTSHARE, decltype(&KESTShareFree)>;

inline Share NoShare()
{
    return Share(nullptr, KESTShareFree);
}

inline bool Encrypted(const KESTSHARE &share)
{
    return (share.flags & KEST_SHARE_ENC_DECRYPTED) != 0;
}

inline uint32_t EncState(const KESTSHARE &share)
{
    return share.flags & KEST_SHARE_ENC_MASK;
}

inline void SetEncState(KESTSHARE *share, uint32_t state)
{
    share->flags = (share->flags & ~static_cast<uint32_t>(KEST_SHARE_ENC_MASK)) | state;
}

inline bool IsDir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An encryption action on a share with a context of its own.
int EncAction(int action, const char *name, KESTSHARE *share, int keyMode = 0,
              std::string *lowerPath = nullptr);

// A share's folder renamed to a name beside it, from the folder that holds
// both, which may be another share's. False with errno.
bool RenameBeside(const std::string &path, const std::string &to);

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

// A new share: its folder (and lower folder) ready, its record stored. 0 or -1.
int Create(KEST_SHARE_DB *db, KESTSHARE *share);

enum class Mode { kPlain, kEncrypt, kDecrypt };
enum class Placement { kUnchanged, kCross, kInPlace };

// One change of a stored share, from the previous record to the new one.
class Change {
public:
    Change(KEST_SHARE_DB *db, const char *oldName, KESTSHARE *share, const KEST_COPY_OPTION *option)
        : db_(db), oldName_(oldName), share_(share), option_(option)
    {
    }

    int Run();

    bool VolumeChanged() const { return volumeChanged_; }

private:
    // share_set_change.cpp
    int Prepare();
    int Store();
    void RecordUndo(const char *key);

    // share_set_placement.cpp
    bool NoteRename(bool unlocked);
    bool NoteMove(bool unlocked);
    void Unnote(bool done);
    bool PlacesDurable() const;
    int PlaceData();
    int FinalPlacement();

    // share_set_encryption.cpp
    int PrepareEncrypt();
    int Relock();
    bool LowerExists();
    int EncFollowUp();
    int MoveLower(const std::string &oldLower, const std::string &newLower);
    int KeyFollowsName();
    static bool KeyFileStands(const char *name);
    void KeyBack(bool hadNewKey);
    void BackupUndo();
    void DissolveUndo();

    // share_set_named_settings.cpp
    int CopyDestinations();
    int FtpRoot();
    void DefaultShare();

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

}  // namespace kest::shares::share_set

#endif
