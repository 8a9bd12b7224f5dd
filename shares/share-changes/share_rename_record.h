#ifndef KEST_SHARES_SHARE_RENAME_RECORD_H
#define KEST_SHARES_SHARE_RENAME_RECORD_H

// A share renamed in place moves its folder (and, encrypted, its lower folder
// and key) before smb.conf names it anew. While it does, a record of the
// rename stands beside smb.conf, written whole and synced before the first
// rename and removed once smb.conf is durable, so that a rename cut short is
// settled before anything else touches the share: everything goes where
// smb.conf has the share, under the old name or the new. A share moved to
// another volume, forbidden while its data is copied, has such a record too:
// its settling names the share where its data is, as it was before or as the
// move made it.

#include <string>

#include "kest_share.h"

// Root's own folder: nobody else can lay a file there.
#define KEST_SHARE_RENAME_RECORD "/usr/kest/etc/.share_rename"

namespace kest::shares {

struct RenameRecord {
    std::string oldName;
    std::string oldPath;
    std::string newName;
    std::string newPath;
    bool encrypted = false;     // its lower folder and key follow its name
    bool unlocked = false;      // it was unlocked; the rename locked it
    bool moved = false;         // its data is copied to another volume through "@tmp"
    bool wasForbidden = false;  // a moved share's forbidden bit before the move
    bool forbidden = false;     // and as the move stores it
    bool placing = false;       // its staged copy may be in place
};

// The record's bytes: a magic, the flags and the four texts' lengths
// (32-bit little-endian), then the texts.
std::string EncodeRenameRecord(const RenameRecord &record);
// False for anything EncodeRenameRecord does not make of a record whose
// names are path components and whose paths are absolute.
bool ParseRenameRecord(const std::string &bytes, RenameRecord *record);

// The record in place, durable. False (logged) when it cannot be.
bool WriteRenameRecord(const RenameRecord &record);
// The record gone, its folder synced. False (logged) when it stays.
bool ClearRenameRecord();
// 1 with the record, 0 when none stands, -1 (logged) for a file that is no
// record of root's.
int ReadRenameRecord(RenameRecord *record);

// A share change of this process running, its database open: a rename cut
// short is not settled beneath it (SettleRenameCutShort waits for the next).
class ShareChangeScope {
public:
    ShareChangeScope();
    ~ShareChangeScope();
    ShareChangeScope(const ShareChangeScope &) = delete;
    ShareChangeScope &operator=(const ShareChangeScope &) = delete;
    static bool Running();
};

// Under the exclusive smb.conf lock: a rename whose record stands settled
// where smb.conf has the share (the database built from smb.conf anew first,
// or `db` when it is the caller's, which holds what smb.conf holds), the
// record removed once all is in place. 0 (also when none stands), or -1
// logged, the record kept for the next try. Keeps the error state.
int SettleShareRename(KEST_SHARE_DB *db);

// Before a share change or an unlock: a rename cut short settled, under the
// lock, unless a change of this process is running or the lock cannot be had
// (logged; the change settles it once it holds the lock).
void SettleRenameCutShort();

// The same with the exclusive lock held by the caller, a change about to
// begin: what SettleRenameCutShort could not reach does not stay beneath it.
void SettleRenameLocked();

}  // namespace kest::shares

#endif
