/*
 * Keeps the restore mark, a file at the top of the boot partition whose name alone says which run
 * wrote there, on which volume its saved copies lie, and which files to put back or remove.
 * MarkForRestore lays the mark from the saved-copy records; FindRestoreMark reads the names back,
 * newest first; PutBackMarkedSet undoes one set and only then removes its mark. gPendingMarks
 * holds marks whose volume was not there, and a new mark is laid beside them with a later time.
 * KESTBootRecoverPatch checks the volume and the copies before it lets a set go back.
 */
#include "boot_restore_mark.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "boot_replace.h"
#include "boot_state.h"
#include "file_io.h"
#include "file_sync.h"
#include "owned_ptr.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "updt_boot.h"
#include "updt_cksum_list.h"
#include "updt_patch.h"
#include "updt_volume.h"

namespace updt::boot {

namespace {

constexpr const char *kMarkPrefix = ".restore,";
// Wide enough for any 64-bit number. Twenty digits can exceed LLONG_MAX, in which case strtoll
// gives LLONG_MAX.
constexpr size_t kNumberDigits = 20;
// What cksum prints fits its 16-byte fields.
constexpr size_t kSumDigits = 15;

std::string OnPartition(const std::string &file)
{
    return std::string(KEST_BOOT_MOUNT_POINT "/") + file;
}

std::string SavedCopyOf(const std::string &volume, const std::string &file)
{
    return volume + "/" KEST_BOOT_BACKUP_DIR "/" + file;
}

// Only the partition's own files are ever named.
bool IsBootFile(const std::string &name)
{
    // The list is accepted apart from the table. Whole names are compared, so an entry with a
    // slash or ".." in it is refused unless it is one of these names.
    if (name == KEST_CKSUM_LIST_NAME) {
        return true;
    }
    for (const PATCHINFO &record : gKestBootPatchInfo) {
        if (name == record.file) {
            return true;
        }
    }
    return false;
}

// A number as it is written: digits, no leading zero.
bool IsNumber(const std::string &text, size_t digits)
{
    // "0" passes and "007" does not: each value has one spelling, which lets Earlier compare by
    // length and lets a parsed mark be written back to the very name it came from.
    return !text.empty() && text.size() <= digits &&
           text.find_first_not_of("0123456789") == std::string::npos &&
           (text == "0" || text[0] != '0');
}

// Comma, slash and percent must stay outside this set: the first separates the fields, the second
// cannot stand in a file name, and the third opens an escape.
bool IsPlainVolumeByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '@';
}

// "/volume1" becomes "%2fvolume1". The bytes are taken as unsigned so that those from 0x80 up
// still index kHex within 0 to 15.
std::string EncodeVolume(const std::string &volume)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : volume) {
        if (IsPlainVolumeByte(c)) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 0xF];
        }
    }
    return text;
}

// Upper-case digits give -1, since EncodeVolume writes lower case only.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Only the form EncodeVolume writes, of a volume a run could have had.
bool DecodeVolume(const std::string &text, std::string *volume)
{
    volume->clear();
    for (size_t at = 0; at < text.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c != '%') {
            if (!IsPlainVolumeByte(c)) {
                return false;
            }
            *volume += static_cast<char>(c);
            continue;
        }
        // Both digits must lie inside the text: "%2f" at its end passes, "%2" does not and gives
        // -1.
        int high = at + 2 < text.size() ? HexDigit(text[at + 1]) : -1;
        int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
        unsigned char byte = static_cast<unsigned char>(high * 16 + low);
        // An escaped plain byte, such as "%61" for 'a', is refused so that a volume has one
        // spelling. A zero byte would cut the path short where it is used as a C string.
        if (high < 0 || low < 0 || byte == '\0' || IsPlainVolumeByte(byte)) {
            return false;
        }
        *volume += static_cast<char>(byte);
        // Skips the two digits; the loop's own step passes the percent sign.
        at += 2;
    }
    // The path must be absolute and fit gszVolume with its ending zero.
    return !volume->empty() && (*volume)[0] == '/' && volume->size() < sizeof gszVolume;
}

// Empty fields are kept: "a,,b" gives three fields and an empty text gives one. A stray separator
// therefore reaches the callers as a bad field or a wrong count.
std::vector<std::string> SplitAt(const std::string &text, char separator)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t end = text.find(separator, at);
        fields.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            return fields;
        }
        at = end + 1;
    }
}

// "put=zImage=3000000=123456789" gives size, then checksum; "remove=vendor" gives neither. The
// file name is not judged here, ParseRestoreMarkName does that. On false the entry may be partly
// filled.
bool ParseEntry(const std::string &text, MarkedFile *entry)
{
    std::vector<std::string> fields = SplitAt(text, '=');
    if (fields.size() == 4 && fields[0] == "put") {
        *entry = {fields[1], true, fields[2], fields[3]};
        return IsNumber(entry->size, kSumDigits) && IsNumber(entry->crc, kSumDigits);
    }
    if (fields.size() == 2 && fields[0] == "remove") {
        *entry = {fields[1], false, "", ""};
        return true;
    }
    return false;
}

// The partition's top, read: false (errno) when it cannot be.
bool MarkNames(std::vector<std::string> *names)
{
    names->clear();
    kest::base::OwnedPtr<DIR, closedir> top(opendir(KEST_BOOT_MOUNT_POINT));
    if (!top) {
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    while (struct dirent *entry = readdir(top.get())) {
        struct stat st;
        // Only a mark is ever taken for one: not what another made of its
        // name.
        if (strncmp(entry->d_name, kMarkPrefix, strlen(kMarkPrefix)) == 0 &&
            fstatat(dirfd(top.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            names->push_back(entry->d_name);
        }
        // A failed fstatat above may have set errno, which would make the end of the folder look
        // like an error.
        errno = 0;
    }
    return errno == 0;
}

bool RemoveMarks(const std::vector<std::string> &names, const std::vector<std::string> &keep)
{
    bool removed = true;
    for (const std::string &name : names) {
        // A name already gone counts as removed. After a failure the rest are still tried, and the
        // result is false.
        if (std::find(keep.begin(), keep.end(), name) == keep.end() &&
            unlink(OnPartition(name).c_str()) != 0 && errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d fail to remove %s, reason=[%m]", OnPartition(name).c_str());
            removed = false;
        }
    }
    return removed;
}

bool AddSaved(std::vector<MarkedFile> *set, const char *file, const SavedCopy &copy)
{
    if (copy.saved == Saved::Unknown) {
        QLIB_LOG(LOG_ERR, "%s:%d no copy of %s was saved: the partition could not be put back",
                 file);
        return false;
    }
    // A known state other than Copied goes in as a removal: putting the set back then deletes the
    // file.
    set->push_back({file, copy.saved == Saved::Copied, copy.size, copy.crc});
    return true;
}

// The size of a file, 0 when it is not there.
int64_t SizeOrNothing(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The set in the order it goes back in place: what frees the most room
// first. Each file then takes its room once the others have given theirs,
// and the partition never holds more than the larger of the two sets (the
// old one fitted before the install).
std::vector<MarkedFile> InRoomOrder(const std::vector<MarkedFile> &set)
{
    std::vector<std::pair<int64_t, MarkedFile>> growths;
    for (const MarkedFile &marked : set) {
        // The growth is the saved size less what the partition holds now. A saved 4000000 bytes
        // over a present 6000000 gives -2000000 and goes before a file that grows; a removal
        // counts as 0 less the present size.
        int64_t back = marked.put ? strtoll(marked.size.c_str(), nullptr, 10) : 0;
        growths.emplace_back(back - SizeOrNothing(OnPartition(marked.file)), marked);
    }
    // Files of equal growth keep the order they have in the mark.
    std::stable_sort(growths.begin(), growths.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<MarkedFile> ordered;
    for (const auto &growth : growths) {
        ordered.push_back(growth.second);
    }
    return ordered;
}

// Whether the file holds what the mark says of the copy; false with *why.
bool HoldsTheSaved(const std::string &path, const MarkedFile &marked, std::string *why)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        *why = path + " is gone";
        return false;
    }
    char crc[16], size[16];
    if (UPDTCksum(path.c_str(), crc, size) != 0) {
        *why = path + " cannot be read";
        return false;
    }
    // Compared as text, so a mark has to carry both numbers just as UPDTCksum prints them.
    if (marked.crc != crc || marked.size != size) {
        *why = path + " holds " + size + " bytes of checksum " + crc + ", not the " + marked.size +
               " bytes of checksum " + marked.crc + " saved";
        return false;
    }
    return true;
}

// Numbers as marks write them, no leading zeros: by length, then digits.
bool Earlier(const std::string &a, const std::string &b)
{
    // "9" comes before "10" because it is shorter; comparing the text alone would turn them round.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The process id only settles the order of equal times, which FindRestoreMark refuses afterwards.
bool NewerMark(const RestoreMark &a, const RestoreMark &b)
{
    return a.time != b.time ? Earlier(b.time, a.time) : Earlier(b.pid, a.pid);
}

// The names are built anew from the parsed marks. They equal those on the partition because the
// parser accepts one spelling only.
std::vector<std::string> PendingNames()
{
    std::vector<std::string> names;
    for (const RestoreMark &pending : gPendingMarks) {
        names.push_back(RestoreMarkName(pending));
    }
    return names;
}

// The mark made and its inode synced, a mark there already kept: only a
// regular file is taken for one, never a link, nor a FIFO waited on. False
// (errno) when it cannot be; *made when this call made it.
bool MakeMarkFile(const std::string &path, bool *made)
{
    // Looked up before the open, as O_CREAT would hide whether the name was new. *made can be true
    // though the open fails; MarkForRestore's unlink then simply finds nothing.
    struct stat st;
    *made = lstat(path.c_str(), &st) != 0;
    kest::base::UniqueFd fd(
        kest::core::OpenRegularNoFollow(path.c_str(), O_WRONLY | O_CREAT, 0600));
    return fd.Valid() && kest::core::SyncDescriptor(fd.Get());
}

}  // namespace

// Text for the log. A file that is missing is named too, as in "zImage (3000000 bytes), no
// vendor", so the line shows the state of each expected file.
std::string PartitionHolds()
{
    std::string text;
    std::vector<std::string> files;
    for (const PATCHINFO &record : gKestBootPatchInfo) {
        files.push_back(record.file);
    }
    files.push_back(KEST_CKSUM_LIST_NAME);
    for (const std::string &file : files) {
        struct stat st;
        text += text.empty() ? "" : ", ";
        text += lstat(OnPartition(file).c_str(), &st) == 0
                    ? file + " (" + std::to_string(static_cast<long long>(st.st_size)) + " bytes)"
                    : "no " + file;
    }
    bool verified = KESTCksumVerify(KEST_BOOT_MOUNT_POINT) == 0;
    return text + (verified ? ", which verify against its checksum list"
                            : ", which do not verify against its checksum list");
}

// For example ".restore,1700000000,4321,%2fvolume1,put=zImage=3000000=123456789,remove=vendor":
// time, process id, volume, then one field for each file.
std::string RestoreMarkName(const RestoreMark &mark)
{
    std::string name = kMarkPrefix + mark.time + "," + mark.pid + "," + EncodeVolume(mark.volume);
    for (const MarkedFile &marked : mark.set) {
        name += marked.put ? ",put=" + marked.file + "=" + marked.size + "=" + marked.crc
                           : ",remove=" + marked.file;
    }
    // An empty result means that the name would not fit; MarkForRestore then refuses.
    return name.size() <= NAME_MAX ? name : std::string();
}

// The strict inverse of RestoreMarkName. On false *mark may be partly filled and must not be used.
bool ParseRestoreMarkName(const std::string &name, RestoreMark *mark)
{
    *mark = RestoreMark();
    if (name.size() > NAME_MAX || name.compare(0, strlen(kMarkPrefix), kMarkPrefix) != 0) {
        return false;
    }
    std::vector<std::string> fields = SplitAt(name.substr(strlen(kMarkPrefix)), ',');
    // Time, process id, volume and at least one file are needed. The count is tested first because
    // the tests after it index the fields.
    if (fields.size() < 4 || !IsNumber(fields[0], kNumberDigits) ||
        !IsNumber(fields[1], kNumberDigits) || !DecodeVolume(fields[2], &mark->volume)) {
        return false;
    }
    mark->time = fields[0];
    mark->pid = fields[1];
    for (size_t i = 3; i < fields.size(); ++i) {
        MarkedFile entry;
        // The file name becomes a path that is written or unlinked, so only the partition's own
        // names may pass.
        if (!ParseEntry(fields[i], &entry) || !IsBootFile(entry.file)) {
            return false;
        }
        // Two entries for one file could ask for opposite things, so a repeated name spoils the
        // whole mark.
        for (const MarkedFile &earlier : mark->set) {
            if (earlier.file == entry.file) {
                return false;
            }
        }
        mark->set.push_back(entry);
    }
    return true;
}

// Names the first file to be updated whose earlier state was not recorded, or returns null when
// MarkForRestore has all the records it needs. gSaved runs parallel to gPatchInfo, while the
// checksum list has its own record in gListSaved and is skipped in the loop.
const char *Unsaved()
{
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        if (gPatchInfo[i].fneedupdate && gSaved[i].saved == Saved::Unknown &&
            strcmp(gPatchInfo[i].file, KEST_CKSUM_LIST_NAME) != 0) {
            return gPatchInfo[i].file;
        }
    }
    return gListSaved.saved == Saved::Unknown ? KEST_CKSUM_LIST_NAME : nullptr;
}

// Fails before it touches the partition when a record is missing or the name is too long. After
// that, a failure takes away the marks this call made.
bool MarkForRestore(RestoreMark *written)
{
    RestoreMark mark;
    // A clock set before 1970 names no time a mark can hold. A pending mark
    // is older than this run's whatever the clock says: its set goes back
    // after this run's.
    long long time = std::max<long long>(gRunTime, 0);
    if (!gPendingMarks.empty()) {
        // The front is the newest pending mark. If it says 2000 and the clock says 1500, this run
        // is marked 2001. The test against LLONG_MAX keeps the addition from overflowing.
        long long newest = strtoll(gPendingMarks.front().time.c_str(), nullptr, 10);
        time = std::max(time, newest < LLONG_MAX ? newest + 1 : newest);
    }
    mark.time = std::to_string(time);
    mark.pid = std::to_string(gRunPid);
    mark.volume = gszVolume;
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        const PATCHINFO &record = gPatchInfo[i];
        if (record.fneedupdate && strcmp(record.file, KEST_CKSUM_LIST_NAME) != 0 &&
            !AddSaved(&mark.set, record.file, gSaved[i])) {
            return false;
        }
    }
    // The list is entered whatever the patches are, so a mark has at least the one file that the
    // parser demands.
    if (!AddSaved(&mark.set, KEST_CKSUM_LIST_NAME, gListSaved)) {
        return false;
    }
    const std::string name = RestoreMarkName(mark);
    if (name.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d the restore mark of %s would be longer than a file name can be",
                 gszVolume);
        return false;
    }
    const std::string path = OnPartition(name);
    // The pending marks too: a rollback of this run brings back the
    // partition they stand for.
    std::vector<std::string> keep = PendingNames();
    std::vector<std::string> made;
    bool allMade = true;
    // Pending marks that are gone from the partition are laid again. Only the newly made ones go
    // into made, and after the first failure no more are tried.
    for (const std::string &mine : keep) {
        bool fresh = false;
        allMade = allMade && MakeMarkFile(OnPartition(mine), &fresh);
        if (fresh) {
            made.push_back(mine);
        }
    }
    bool fresh = false;
    allMade = allMade && MakeMarkFile(path, &fresh);
    if (fresh) {
        made.push_back(name);
    }
    keep.push_back(name);
    // The marks to keep are made and synced before the others are removed: the other way round, a
    // cut between the steps could leave the partition with no mark. MarkNames now lists the new
    // mark as well, which is why its name was added to keep.
    std::vector<std::string> others;
    // Each inode on the medium before the name that reaches it.
    if (!allMade || !MarkNames(&others) || !RemoveMarks(others, keep) ||
        !kest::core::SyncFolderOf(path)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to write %s, reason=[%m]", path.c_str());
        // Nothing is written without it: one made here would name a set to
        // put back over a partition that needs none.
        for (const std::string &mine : made) {
            // A mark that was there before the call is not in made, so this leaves it alone.
            unlink(OnPartition(mine).c_str());
        }
        return false;
    }
    gMarked = true;
    if (written != nullptr) {
        *written = mark;
    }
    return true;
}

// False means only that the folder could not be read. A name that does not parse gives true with
// parsed false and no marks, and names is still filled so that the caller can say what it found.
// No mark at all gives empty lists.
bool FindRestoreMark(MarkFound *found)
{
    *found = MarkFound();
    if (!MarkNames(&found->names)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to read %s, reason=[%m]", KEST_BOOT_MOUNT_POINT);
        return false;
    }
    found->parsed = true;
    for (const std::string &name : found->names) {
        RestoreMark mark;
        // After the first bad name the rest are not parsed; the blank marks pushed for them are
        // cleared below.
        found->parsed = found->parsed && ParseRestoreMarkName(name, &mark);
        found->marks.push_back(mark);
    }
    std::sort(found->marks.begin(), found->marks.end(), NewerMark);
    // Times must strictly fall along the sorted list. Two marks of the same time have no sure
    // order to go back in, so the lot counts as not parsed.
    for (size_t i = 1; i < found->marks.size(); ++i) {
        const RestoreMark &newer = found->marks[i - 1];
        // A run's mark is later than every pending one.
        found->parsed = found->parsed && Earlier(found->marks[i].time, newer.time);
    }
    if (!found->parsed) {
        found->marks.clear();
    }
    return true;
}

bool ClearRestoreMark(bool pendingToo)
{
    std::vector<std::string> names;
    // With pendingToo false the marks in gPendingMarks stay. The folder is synced so that the
    // removals outlast a cut.
    if (!MarkNames(&names) ||
        !RemoveMarks(names, pendingToo ? std::vector<std::string>() : PendingNames()) ||
        !kest::core::SyncFile(KEST_BOOT_MOUNT_POINT)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to remove the restore mark from %s, reason=[%m]",
                 KEST_BOOT_MOUNT_POINT);
        return false;
    }
    gMarked = false;
    return true;
}

// Run before anything is written, so that a set with a lost or changed copy is not put back by
// halves. Files to be removed need no copy and are passed over; *why tells of the first bad copy.
bool MarkedSetIsWhole(const RestoreMark &mark, std::string *why)
{
    for (const MarkedFile &marked : mark.set) {
        if (marked.put && !HoldsTheSaved(SavedCopyOf(mark.volume, marked.file), marked, why)) {
            return false;
        }
    }
    return true;
}

// True also when the volume is mounted but its backup folder is gone: MarkedSetIsWhole then fails
// for a set with copies, and the mark is dropped rather than left waiting. A folder is taken for
// mounted when its device differs from its parent's, or when it is its own parent, as "/" is.
bool MarkedVolumeIsThere(const RestoreMark &mark)
{
    struct stat saved, volume, above;
    if (lstat((mark.volume + "/" KEST_BOOT_BACKUP_DIR).c_str(), &saved) == 0) {
        return true;
    }
    // A volume not mounted leaves at most the folder it is mounted on.
    return lstat(mark.volume.c_str(), &volume) == 0 && S_ISDIR(volume.st_mode) &&
           stat((mark.volume + "/..").c_str(), &above) == 0 &&
           (volume.st_dev != above.st_dev || volume.st_ino == above.st_ino);
}

bool DropRestoreMark(const std::string &why)
{
    QLIB_LOG(LOG_WARNING,
             "%s:%d %s: the restore mark is removed, and the boot partition keeps what it "
             "holds: %s",
             why.c_str(), PartitionHolds().c_str());
    // Otherwise MarkForRestore would lay the dropped marks again from memory.
    gPendingMarks.clear();
    return ClearRestoreMark(true);
}

// Goes on after a file that fails, so that as many as possible come back, but the mark then stays.
// The whole set can be run again: the copies are only read, and a file already removed counts as
// done.
bool PutBackMarkedSet(const RestoreMark &mark)
{
    bool whole = true;
    for (const MarkedFile &marked : InRoomOrder(mark.set)) {
        const std::string image = OnPartition(marked.file);
        const std::string copy = SavedCopyOf(mark.volume, marked.file);
        std::string why;
        // The copy is checked again just before it is written, and the image after it, since cp's
        // success alone does not prove what the partition holds.
        if (marked.put) {
            // In place: the restore never needs room for a second copy.
            if (HoldsTheSaved(copy, marked, &why) && WriteInPlace(copy, image) &&
                HoldsTheSaved(image, marked, &why)) {
                QLIB_LOG(LOG_WARNING, "%s:%d %s put back from %s", image.c_str(), copy.c_str());
                continue;
            }
        } else if ((unlink(image.c_str()) == 0 || errno == ENOENT) &&
                   kest::core::SyncFolderOf(image)) {
            QLIB_LOG(LOG_WARNING, "%s:%d %s removed: the partition did not have it before",
                     image.c_str());
            continue;
        }
        // Reached only on failure, as both good paths continue. An empty why means that the write,
        // the sync or the unlink failed rather than a comparison.
        QLIB_LOG(LOG_ERR, "%s:%d Restore [%s] fail, remove it from kestboot", marked.file.c_str());
        if (!why.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d %s", why.c_str());
        }
        whole = false;
    }
    if (!whole) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d the old images are not all back: the restore mark stays on %s for the "
                 "next run to put them back",
                 KEST_BOOT_MOUNT_POINT);
        return false;
    }
    // The files were synced above before their mark goes, so a cut in between only means putting
    // them back again. Only this mark is removed: older ones stay until their own sets are back.
    if (!RemoveMarks({RestoreMarkName(mark)}, {}) || !kest::core::SyncFile(KEST_BOOT_MOUNT_POINT)) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to remove the restore mark from %s, reason=[%m]",
                 KEST_BOOT_MOUNT_POINT);
        return false;
    }
    gMarked = false;
    return true;
}

std::string RunOfMark(const RestoreMark &mark)
{
    time_t when = static_cast<time_t>(strtoll(mark.time.c_str(), nullptr, 10));
    struct tm local = {};
    char text[32] = "";
    // A time that cannot be turned into a date is shown as the mark's own digits, of which there
    // are at most 20, so they fit text.
    if (localtime_r(&when, &local) == nullptr ||
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        snprintf(text, sizeof text, "%s", mark.time.c_str());
    }
    return std::string("the run of ") + text + " (process " + mark.pid + ")";
}

}  // namespace updt::boot
