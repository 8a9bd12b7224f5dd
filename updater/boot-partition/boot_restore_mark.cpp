#include "boot_restore_mark.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "boot_replace.h"
#include "boot_state.h"
#include "file_io.h"
#include "file_replace.h"
#include "file_sync.h"
#include "qlib_log.h"
#include "updt_boot.h"
#include "updt_cksum_list.h"
#include "updt_volume.h"

namespace updt::boot {

namespace {

constexpr const char *kMarkName = ".restore";

std::string BackupFolder()
{
    return std::string(gszVolume) + "/" KEST_BOOT_BACKUP_DIR;
}

std::string MarkPath()
{
    return BackupFolder() + "/" + kMarkName;
}

// Only the partition's own files are ever named: the mark is read from a
// data volume.
bool IsBootFile(const std::string &name)
{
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

bool AddSaved(std::vector<MarkedFile> *set, const char *file, Saved saved)
{
    if (saved == Saved::Unknown) {
        QLIB_LOG(LOG_ERR, "%s:%d no copy of %s was saved: the partition could not be put back",
                 file);
        return false;
    }
    set->push_back({file, saved == Saved::Copied});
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
        int64_t back = marked.put ? SizeOrNothing(BackupFolder() + "/" + marked.file) : 0;
        int64_t now = SizeOrNothing(std::string(KEST_BOOT_MOUNT_POINT "/") + marked.file);
        growths.emplace_back(back - now, marked);
    }
    std::stable_sort(growths.begin(), growths.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<MarkedFile> ordered;
    for (const auto &growth : growths) {
        ordered.push_back(growth.second);
    }
    return ordered;
}

}  // namespace

bool Restorable()
{
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        if (gPatchInfo[i].fneedupdate && gSaved[i] == Saved::Unknown &&
            strcmp(gPatchInfo[i].file, KEST_CKSUM_LIST_NAME) != 0) {
            return false;
        }
    }
    return gListSaved != Saved::Unknown;
}

bool MarkForRestore(std::vector<MarkedFile> *marked)
{
    std::vector<MarkedFile> set;
    for (int i = 0; i < gPatchCount && i < UPDT_PATCH_MAX; ++i) {
        const PATCHINFO &record = gPatchInfo[i];
        if (record.fneedupdate && strcmp(record.file, KEST_CKSUM_LIST_NAME) != 0 &&
            !AddSaved(&set, record.file, gSaved[i])) {
            return false;
        }
    }
    if (!AddSaved(&set, KEST_CKSUM_LIST_NAME, gListSaved)) {
        return false;
    }
    std::string text;
    for (const MarkedFile &marked : set) {
        text += (marked.put ? "put " : "remove ") + marked.file + "\n";
    }
    if (kest::core::ReplaceFile(MarkPath(), text) != kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to write %s, reason=[%m]", MarkPath().c_str());
        return false;
    }
    if (marked != nullptr) {
        *marked = set;
    }
    return true;
}

int ReadRestoreMark(std::vector<MarkedFile> *set)
{
    std::string text;
    if (!kest::core::ReadWholeFile(MarkPath().c_str(), &text)) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d fail to read %s, reason=[%m]", MarkPath().c_str());
        return -1;
    }
    set->clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t space = line.find(' ');
        std::string verb = line.substr(0, space);
        std::string file = space == std::string::npos ? "" : line.substr(space + 1);
        if ((verb != "put" && verb != "remove") || !IsBootFile(file)) {
            QLIB_LOG(LOG_ERR, "%s:%d %s names no file of the boot partition: [%s]",
                     MarkPath().c_str(), line.c_str());
            return -1;
        }
        set->push_back({file, verb == "put"});
    }
    return 1;
}

bool ClearRestoreMark()
{
    if ((unlink(MarkPath().c_str()) != 0 && errno != ENOENT) ||
        !kest::core::SyncFolderOf(MarkPath())) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to remove %s, reason=[%m]", MarkPath().c_str());
        return false;
    }
    return true;
}

bool PutBackMarkedSet(const std::vector<MarkedFile> &set)
{
    bool whole = true;
    for (const MarkedFile &marked : InRoomOrder(set)) {
        const std::string image = std::string(KEST_BOOT_MOUNT_POINT "/") + marked.file;
        const std::string copy = BackupFolder() + "/" + marked.file;
        if (marked.put) {
            // In place: the restore never needs room for a second copy.
            if (access(copy.c_str(), F_OK) == 0 && WriteInPlace(copy, image)) {
                QLIB_LOG(LOG_WARNING, "%s:%d %s put back from %s", image.c_str(), copy.c_str());
                continue;
            }
        } else if ((unlink(image.c_str()) == 0 || errno == ENOENT) &&
                   kest::core::SyncFolderOf(image)) {
            QLIB_LOG(LOG_WARNING, "%s:%d %s removed: the partition did not have it before",
                     image.c_str());
            continue;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Restore [%s] fail, remove it from kestboot", marked.file.c_str());
        whole = false;
    }
    if (!whole) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d the old images are not all back: %s stays for the next run to put "
                 "them back",
                 MarkPath().c_str());
        return false;
    }
    return ClearRestoreMark();
}

}  // namespace updt::boot
