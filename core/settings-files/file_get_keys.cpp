/*
 * Reads the key and value lines of a file into the caller's hash, either all of them or just the
 * wanted keys. Each line is copied, comments and lines that do not split are passed over, and the
 * rest is checked against the list of keys still missing before it is stored. The result is the
 * count of the whole hash, not of the keys found by this call.
 */
#include <string>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_str.h"

namespace {

// Splits "key<separator>value" the way these files are written: leading
// separators are skipped, the value is everything after the key's separator.
bool SplitKeyValue(std::string &text, const char *szSep, std::string &key, std::string &value)
{
    char *cursor = &text[0];
    char *token = QLIBCStrTokNext(&cursor, szSep);
    // A null cursor means that no separator ended the key, so the line holds no pair. With "=" as
    // separator, "a = b=c" gives the key "a" and the value "b=c".
    if (token == nullptr || cursor == nullptr) {
        return false;
    }
    key = token;
    value = cursor;
    key.resize(static_cast<size_t>(QLIBCStrTrimSpace(&key[0], nullptr)));
    value.resize(static_cast<size_t>(QLIBCStrTrimSpace(&value[0], nullptr)));
    return !key.empty();
}

}  // namespace

int QLIBCFileGetKeys(const char *szFile, const QLIBSZLIST *pWanted, QLIBSZHASH **ppHash,
                     const char *szSep)
{
    if (szFile == nullptr || ppHash == nullptr || *ppHash == nullptr || szSep == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The keys still wanted: each is struck when found, so its first
    // occurrence wins and reading stops once all are there.
    QLIBSZLIST *missing = nullptr;
    // An empty list is treated like a null one: `missing` stays null and every key is stored.
    if (pWanted != nullptr && QLIBCSzListCount(pWanted) > 0) {
        missing = QLIBCSzListAlloc(512);
        if (missing == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // The search strikes keys off its own list, so the caller's const list keeps its entries.
        if (QLIBCSzListOr(&missing, pWanted, 0) == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzListOr() failed!! kesterr=[0x%04X]", QLIBCErrGet());
            QLIBCSzListFree(missing);
            return -1;
        }
    }
    bool stored = true;
    int read = kest::core::ForEachLine(szFile, [&](const kest::core::LineReader &line) {
        std::string text = line.Text();
        std::string key, value;
        if (kest::core::IsCommentLine(text.c_str()) || !SplitKeyValue(text, szSep, key, value)) {
            return true;
        }
        if (missing != nullptr) {
            int index = QLIBCSzListFind(missing, key.c_str());
            // Either the key was not asked for or an earlier line already supplied it.
            if (index < 0) {
                return true;
            }
            QLIBCSzListRemove(missing, index);
        }
        stored = QLIBCSzHashSetValue(ppHash, key.c_str(), value.c_str()) >= 0;
        // The key was struck above, so the count reaches 0 on the line that supplies the last one,
        // and the rest of the file is not read.
        return stored && (missing == nullptr || QLIBCSzListCount(missing) > 0);
    });
    QLIBCSzListFree(missing);
    // A hash that could not take a value also ends the reading early, so `stored` is checked apart
    // from `read`.
    return read < 0 || !stored ? -1 : QLIBCSzHashCount(*ppHash);
}
