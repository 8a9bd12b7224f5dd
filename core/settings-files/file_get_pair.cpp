/*
 * Adds the pairs of a whole file to the caller's hash, line by line through one splitter, passing
 * over comment lines and lines that are no pair.
 */
#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileGetPair(const char *szFile, QLIBSZHASH **ppHash)
{
    if (szFile == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::PairSplitter pair;
    if (!pair.Ready()) {
        return -1;
    }
    bool stored = true;
    int read = kest::core::ForEachLine(szFile, [&](const kest::core::LineReader &line) {
        std::string text = line.Text();
        if (!kest::core::IsCommentLine(text.c_str()) && pair.Split(text.c_str())) {
            stored = QLIBCSzHashSetValue(ppHash, pair.Key(), pair.Value()) >= 0;
        }
        // A failed store ends the reading, and the flag turns the 0 that ForEachLine then gives
        // into -1.
        return stored;
    });
    return read < 0 || !stored ? -1 : QLIBCSzHashCount(*ppHash);
}
