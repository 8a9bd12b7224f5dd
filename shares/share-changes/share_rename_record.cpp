// The record of a share renamed in place: its bytes, written whole beside
// smb.conf, read back, and removed.

#include "share_rename_record.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "file_io.h"
#include "file_replace.h"
#include "file_sync.h"
#include "full_io.h"
#include "little_endian.h"
#include "path_name.h"
#include "qlib_log.h"
#include "unique_fd.h"

namespace kest::shares {

namespace {

constexpr char kRecordMagic[] = "KESTREN1";
// Leaves out the literal's terminating null, so the magic takes eight bytes in the record.
constexpr size_t kRecordMagicSize = sizeof kRecordMagic - 1;
// These bits are stored in the record, so changing a value would make a record already on disk
// read differently.
constexpr uint32_t kRecordEncrypted = 0x1;
constexpr uint32_t kRecordUnlocked = 0x2;
constexpr uint32_t kRecordMoved = 0x4;
constexpr uint32_t kRecordWasForbidden = 0x8;
constexpr uint32_t kRecordForbidden = 0x10;
constexpr uint32_t kRecordPlacing = 0x20;
// The parser refuses bits outside this mask. A new flag must be added here too, or records written
// with it cannot be read back.
constexpr uint32_t kRecordFlags = kRecordEncrypted | kRecordUnlocked | kRecordMoved |
                                  kRecordWasForbidden | kRecordForbidden | kRecordPlacing;
// A path as long as the kernel takes one; anything longer is no record.
constexpr size_t kRecordPathMax = 4095;
// Far more than magic, flags, lengths and texts ever take.
constexpr size_t kRecordSizeMax = 16384;

// Threads of one process may each run a change.
std::atomic<int> changesRunning{0};

// A null byte inside the text is refused because C calls would take the path as ending there.
bool IsRecordPath(const std::string &path)
{
    return !path.empty() && path[0] == '/' && path.size() <= kRecordPathMax &&
           path.find('\0') == std::string::npos;
}

}  // namespace

// Checks nothing itself: a record with a bad name or path is still encoded, and only the parser
// refuses it. Names "a" and "b" with paths "/v/a" and "/v/b" give 8 + 4 + 16 + 10 = 38 bytes.
std::string EncodeRenameRecord(const RenameRecord &record)
{
    std::string bytes(kRecordMagic, kRecordMagicSize);
    uint32_t flags =
        (record.encrypted ? kRecordEncrypted : 0) | (record.unlocked ? kRecordUnlocked : 0) |
        (record.moved ? kRecordMoved : 0) | (record.wasForbidden ? kRecordWasForbidden : 0) |
        (record.forbidden ? kRecordForbidden : 0) | (record.placing ? kRecordPlacing : 0);
    kest::base::AppendLe(bytes, flags, 4);
    const std::string *texts[] = {&record.oldName, &record.oldPath, &record.newName,
                                  &record.newPath};
    for (const std::string *text : texts) {
        kest::base::AppendLe(bytes, text->size(), 4);
    }
    for (const std::string *text : texts) {
        bytes += *text;
    }
    return bytes;
}

bool ParseRenameRecord(const std::string &bytes, RenameRecord *record)
{
    // Input shorter than the magic compares unequal, so it is refused here as well.
    if (bytes.size() > kRecordSizeMax || bytes.compare(0, kRecordMagicSize, kRecordMagic) != 0) {
        return false;
    }
    size_t at = kRecordMagicSize;
    uint64_t flags = 0;
    uint64_t sizes[4] = {};
    if (!kest::base::TakeLe(bytes, at, 4, flags) || (flags & ~uint64_t{kRecordFlags}) != 0) {
        return false;
    }
    uint64_t texts = 0;
    for (uint64_t &size : sizes) {
        if (!kest::base::TakeLe(bytes, at, 4, size)) {
            return false;
        }
        texts += size;
    }
    // Four 32-bit lengths cannot overflow the 64-bit sum. Demanding an exact match refuses both
    // cut-off records and trailing bytes, and keeps the reads below inside the input.
    if (at + texts != bytes.size()) {
        return false;
    }
    // Filled aside and moved out at the end, so the caller's record stays untouched when parsing
    // fails.
    RenameRecord read;
    // Must keep the order of the encoder's list. The lengths carry no labels, so swapping the old
    // and new names would pass the checks below unnoticed.
    std::string *fields[] = {&read.oldName, &read.oldPath, &read.newName, &read.newPath};
    for (int i = 0; i < 4; ++i) {
        fields[i]->assign(bytes, at, static_cast<size_t>(sizes[i]));
        at += static_cast<size_t>(sizes[i]);
    }
    if (!kest::core::IsPathComponent(read.oldName) || !kest::core::IsPathComponent(read.newName) ||
        !IsRecordPath(read.oldPath) || !IsRecordPath(read.newPath)) {
        return false;
    }
    read.encrypted = (flags & kRecordEncrypted) != 0;
    read.unlocked = (flags & kRecordUnlocked) != 0;
    read.moved = (flags & kRecordMoved) != 0;
    read.wasForbidden = (flags & kRecordWasForbidden) != 0;
    read.forbidden = (flags & kRecordForbidden) != 0;
    read.placing = (flags & kRecordPlacing) != 0;
    *record = std::move(read);
    return true;
}

bool WriteRenameRecord(const RenameRecord &record)
{
    kest::core::ReplaceOptions options;
    // Must stay without write access for group and others, since ReadRenameRecord refuses a record
    // that has it.
    options.mode = 0600;
    if (kest::core::ReplaceFile(KEST_SHARE_RENAME_RECORD, EncodeRenameRecord(record), options) !=
        kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write [%s], errno=%m", KEST_SHARE_RENAME_RECORD);
        // Failed at its folder's sync, the record stands: the rename does not
        // go ahead, so it must not either.
        unlink(KEST_SHARE_RENAME_RECORD);
        return false;
    }
    return true;
}

bool ClearRenameRecord()
{
    // A record already gone counts as cleared, yet the folder is synced even then, since an
    // earlier removal may not have reached the disk.
    bool cleared = (unlink(KEST_SHARE_RENAME_RECORD) == 0 || errno == ENOENT) &&
                   kest::core::SyncFolderOf(KEST_SHARE_RENAME_RECORD);
    if (!cleared) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove [%s], errno=%m", KEST_SHARE_RENAME_RECORD);
    }
    return cleared;
}

int ReadRenameRecord(RenameRecord *record)
{
    kest::base::UniqueFd fd(kest::core::OpenRegularNoFollow(KEST_SHARE_RENAME_RECORD, O_RDONLY));
    if (!fd.Valid()) {
        // Only a missing file means that no rename is pending. Any other failure gives -1, so that
        // callers can tell an unreadable record from none.
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d [%s] cannot be read, errno=%m", KEST_SHARE_RENAME_RECORD);
        return -1;
    }
    struct stat st;
    std::string bytes;
    // Owner, mode and size are taken from the open descriptor, so they describe the very file that
    // is read. The mask 022 lets 0600 or 0644 pass and refuses 0664, and the size is checked
    // before the content is loaded.
    if (fstat(fd.Get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0 ||
        st.st_size > static_cast<off_t>(kRecordSizeMax) || !kest::base::ReadAll(fd.Get(), &bytes) ||
        !ParseRenameRecord(bytes, record)) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] is no share rename record of root's: left as it is",
                 KEST_SHARE_RENAME_RECORD);
        return -1;
    }
    return 1;
}

ShareChangeScope::ShareChangeScope()
{
    // A count and not a flag: with two scopes alive, the end of one leaves Running true until the
    // other ends too.
    ++changesRunning;
}

ShareChangeScope::~ShareChangeScope()
{
    --changesRunning;
}

bool ShareChangeScope::Running()
{
    // Holds only for the moment of the call, as another thread may open or close a scope right
    // after it.
    return changesRunning > 0;
}

}  // namespace kest::shares
