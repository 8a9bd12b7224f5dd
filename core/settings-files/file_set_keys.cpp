/*
 * Applies a batch of key changes in one pass over the file. A line's trimmed key is looked up in
 * the remove and set hashes, and the line is dropped, rewritten or copied. A key that acted is
 * struck from its hash, and what is left in the set hash is appended at the end. The caller's
 * hashes are thus changed by the call, even when the commit then fails.
 */
#include <string>

#include "file_format.h"
#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_str.h"

namespace {

std::string Trimmed(std::string text)
{
    // The text is trimmed in place, then cut to the length the call returns.
    text.resize(static_cast<size_t>(QLIBCStrTrimSpace(&text[0], nullptr)));
    return text;
}

// The line argument serves the log message only.
bool WritePair(FILE *out, const char *format, const char *key, const char *value,
               const std::string &line)
{
    if (fprintf(out, format, key, value) < 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d QLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s",
                 line.c_str(), format);
        return false;
    }
    return true;
}

// Strikes a key that acted, so that only its first line acts.
void Strike(QLIBSZHASH *hash, const std::string &key)
{
    if (QLIBCSzHashRemoveKey(hash, key.c_str()) == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzHashRemoveKey() szKey=%s", key.c_str());
    }
}

}  // namespace

int QLIBCFileSetKeys(const char *szFile, QLIBSZHASH *pSet, QLIBSZHASH *pRemove,
                     const char *szFormat)
{
    if (szFile == nullptr || pSet == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Empty keys may pass because the append loop skips them.
    if (!kest::core::CheckTwoTextFormat(szFormat) ||
        kest::core::CheckHashPairs(pSet, kest::core::EmptyKeys::kPassedOver) < 0) {
        return -1;
    }
    const char *format = szFormat != nullptr ? szFormat : "%s=%s\n";
    kest::core::FileRewrite rewrite;
    if (rewrite.Begin(szFile, kest::core::FileRewrite::Missing::kCreateRealIds) < 0) {
        return -1;
    }
    FILE *out = rewrite.Out();
    int count = 0;
    if (!rewrite.Creating()) {
        kest::core::LineReader line;
        while (line.Next(rewrite.In())) {
            std::string text = line.Text();
            std::string copy = Trimmed(text);
            if (copy.empty() || kest::core::IsCommentLine(copy.c_str())) {
                line.WriteTo(out);
                continue;
            }
            // Without "=", find gives npos and the whole trimmed line is the key.
            std::string key = Trimmed(copy.substr(0, copy.find('=')));
            const char *value = QLIBCSzHashGetValue(pSet, key.c_str());
            // Removal is tried first: a key in both hashes loses its first line, and its new pair
            // goes to the next line with that key or to the end.
            if (pRemove != nullptr && QLIBCSzHashGetValue(pRemove, key.c_str()) != nullptr) {
                Strike(pRemove, key);
            } else if (value != nullptr) {
                if (!WritePair(out, format, key.c_str(), value, text)) {
                    return -1;
                }
                // The strike follows the write, which still uses the value looked up in the hash.
                // Setting x to 3 turns the lines "x=1" and "x=2" into "x=3" and "x=2".
                Strike(pSet, key);
            } else {
                line.WriteTo(out);
                continue;
            }
            ++count;
        }
    }
    // The keys no line had are appended; they stay in the set hash.
    for (int slot = 0; slot < QLIBCSzHashSlotCount(pSet); ++slot) {
        const char *key = QLIBCSzHashSlotKey(pSet, slot);
        if (key == nullptr || key[0] == '\0') {
            continue;
        }
        if (!WritePair(out, format, key, QLIBCSzHashSlotValue(pSet, slot), key)) {
            return -1;
        }
        ++count;
    }
    if (rewrite.Commit(QLIB_ERR_WRITE_FAILED) < 0) {
        return -1;
    }
    // Dropped, rewritten and appended pairs all count; 0 means that none did, though the file was
    // still replaced.
    return count;
}
