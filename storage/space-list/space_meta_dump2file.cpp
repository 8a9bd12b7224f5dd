#include <cstring>
#include <string>

#include "file_replace.h"
#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The text of a field on one line: a line break in a description would
// start a section of its own.
template <size_t N>
std::string OneLine(const char (&field)[N])
{
    std::string text(field, strnlen(field, N));
    for (char &c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

int KESTSpaceMetaDump2File(const SPACE_META *pList)
{
    std::string text;
    for (const SPACE_META *meta = pList; meta != nullptr; meta = meta->pNext) {
        text += "[" + OneLine(meta->szSpacePath) + "]\n";
        text += "\t desc=\"" + OneLine(meta->szDescription) + "\"\n";
        text += "\t reuse_space_id=\"" + OneLine(meta->szReuseSpaceId) + "\"\n";
    }
    // Only ever into root's own folder, never one someone else laid there.
    if (KESTSpaceTmpFolderCreate() != 0 ||
        kest::core::ReplaceFile(SPACE_META_FILE, text) != kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write space meta file [%s], errno=%m", SPACE_META_FILE);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
