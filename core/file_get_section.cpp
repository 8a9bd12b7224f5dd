/*
 * Reads the pairs of one named section into the caller's hash. Lines are passed over until the
 * header matches, then split into pairs until the next line that begins with "[" or the end of the
 * file.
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
    qlib::PairSplitter pair;
    if (!pair.Ready()) {
        return -1;
    }
    FILE *in = fopen(szFile, "re");
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    bool inside = false;
    qlib::LineReader line;
    while (result == 0 && line.Next(in)) {
        if (!inside) {
            inside = QLIBCFileMatchSection(line.Data(), line.Size(), szSection) == 1;
            // The header line itself is never split as a pair.
            continue;
        }
        // Any line that begins with "[" ends the section, a valid header or not.
        if (line.Data()[0] == '[') {
            // Reading stops for good here, so a later section of the same name adds nothing.
            break;
        }
        std::string text = line.Text();
        if (pair.Split(text.c_str()) && QLIBCSzHashSetValue(ppHash, pair.Key(), pair.Value()) < 0) {
            result = -1;
        }
    }
    if (result == 0 && ferror(in)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        result = -1;
    }
    fclose(in);
    // A section that is not found is no error: the hash is left as it came and its count returned.
    return result < 0 ? -1 : QLIBCSzHashCount(*ppHash);
}
