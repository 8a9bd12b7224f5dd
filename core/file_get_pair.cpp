/*
 * Reads the key and value lines of a file into the caller's hash without regard to sections,
 * passing over comments and lines that do not split. It returns the count of the whole hash, or
 * -1; pairs set before a failure are not taken back.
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
    qlib::PairSplitter pair;
    // Checked before the open, so this return has no file to close.
    if (!pair.Ready()) {
        return -1;
    }
    FILE *in = fopen(szFile, "re");
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    qlib::LineReader line;
    while (result == 0 && line.Next(in)) {
        std::string text = line.Text();
        if (qlib::IsCommentLine(text.c_str()) || !pair.Split(text.c_str())) {
            continue;
        }
        if (QLIBCSzHashSetValue(ppHash, pair.Key(), pair.Value()) < 0) {
            result = -1;
        }
    }
    if (result == 0 && ferror(in)) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        result = -1;
    }
    fclose(in);
    return result < 0 ? -1 : QLIBCSzHashCount(*ppHash);
}
