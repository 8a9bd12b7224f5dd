/*
 * Reads the pairs of the first section with the given name into the caller's hash: lines are
 * passed over until the header matches, then split until the section ends.
 */
#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileGetSection(const char *szFile, const char *szSection, QLIBSZHASH **ppHash)
{
    if (szFile == nullptr || szSection == nullptr || ppHash == nullptr || *ppHash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::PairSplitter pair;
    if (!pair.Ready()) {
        return -1;
    }
    bool inside = false;
    bool stored = true;
    int read = kest::core::ForEachLine(szFile, [&](const kest::core::LineReader &line) {
        if (!inside) {
            inside = QLIBCFileMatchSection(line.Data(), line.Size(), szSection) == 1;
            return true;
        }
        // Any line that begins with "[" ends the section, a valid header or not.
        if (line.Data()[0] == '[') {
            return false;
        }
        std::string text = line.Text();
        if (pair.Split(text.c_str())) {
            stored = QLIBCSzHashSetValue(ppHash, pair.Key(), pair.Value()) >= 0;
        }
        return stored;
    });
    // A missing section is no error here: nothing is stored, and the count of the hash as it
    // stands comes back, 0 for one that came empty.
    return read < 0 || !stored ? -1 : QLIBCSzHashCount(*ppHash);
}
