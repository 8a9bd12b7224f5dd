#include <string>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace {

// The longest folder list a backup section takes.
constexpr size_t kMaxFolders = 4093;

// "a,b" names the shares a and b; their folders are "/a:/b".
std::string FolderList(const std::string &shares)
{
    if (shares.empty()) {
        return "";
    }
    std::string folders = "/";
    for (char c : shares) {
        folders += c == ',' ? std::string(":/") : std::string(1, c);
    }
    return folders;
}

// The section reader returns commented-out pairs too; their lines stay where
// they are, so writing them back would double them.
void DropCommentedPairs(QLIBSZHASH *pairs)
{
    for (int slot = 0; slot < QLIBCSzHashSlotCount(pairs); ++slot) {
        const char *key = QLIBCSzHashSlotKey(pairs, slot);
        if (key != nullptr && (key[0] == '#' || key[0] == ';')) {
            QLIBCSzHashRemoveKey(pairs, key);
        }
    }
}

// False when the section could not be converted.
bool ConvertSection(const char *file, const char *section, QLIBSZHASH **pairs)
{
    QLIBCSzHashClear(*pairs);
    if (QLIBCFileGetSection(file, section, pairs) < 0) {
        return false;
    }
    const char *shares = QLIBCSzHashGetValue(*pairs, "bkp_shares");
    if (shares == nullptr) {
        // Converted already, or nothing to convert: rewriting it would only
        // reorder its keys.
        return QLIBCSzHashGetValue(*pairs, "bkp_folders") != nullptr;
    }
    if (QLIBCSzHashGetValue(*pairs, "bkp_folders") == nullptr) {
        std::string folders = FolderList(shares);
        if (folders.size() > kMaxFolders ||
            QLIBCSzHashSetValue(pairs, "bkp_folders", folders.c_str()) < 0) {
            return false;
        }
    }
    QLIBCSzHashRemoveKey(*pairs, "bkp_shares");
    DropCommentedPairs(*pairs);
    return QLIBCFileSetSection(file, section, nullptr, *pairs, "\t%s=\"%s\"\n") == 1;
}

}  // namespace

int UpdateBkpConf(const char *szFile)
{
    if (szFile == nullptr || QLIBCFileExist(szFile) != 1) {
        return 0;
    }
    QLIBSZHASH *pairs = QLIBCSzHashAlloc(1024);
    QLIBSZLIST *sections = QLIBCSzListAlloc(1024);
    if (pairs == nullptr || sections == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory");
        QLIBCSzHashFree(pairs);
        QLIBCSzListFree(sections);
        return -1;
    }
    // A section that fails is logged; the others are converted all the same.
    bool failed = false;
    int count = QLIBCFileEnumSection(szFile, &sections);
    for (int i = 0; i < count; ++i) {
        if (!ConvertSection(szFile, QLIBCSzListItem(sections, i), &pairs)) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Fail to convert bkp_share to bkp_folder in %s", szFile);
            failed = true;
        }
    }
    QLIBCSzHashFree(pairs);
    QLIBCSzListFree(sections);
    return failed ? -1 : 0;
}
