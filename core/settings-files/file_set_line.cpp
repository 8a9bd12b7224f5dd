/*
 * Replaces or deletes one matching line in two passes: the first finds its number, the second
 * copies the file and swaps that line. When the file is being created, the new line becomes its
 * whole content.
 */
#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szLine, int flags)
{
    if (szFile == nullptr || szPattern == nullptr || flags < 0 ||
        kest::core::HasLineBreak(szLine)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::FileRewrite rewrite;
    if (rewrite.Begin(szFile, kest::core::FileRewrite::Missing::kCreate) < 0) {
        return -1;
    }
    FILE *in = rewrite.In();
    FILE *out = rewrite.Out();
    if (rewrite.Creating()) {
        if (szLine != nullptr) {
            fprintf(out, "%s\n", szLine);
        }
        return rewrite.Commit(QLIB_ERR_READ_FAILED) == 0 ? 1 : -1;
    }
    long target = kest::core::FindMatchingLine(in, szPattern, flags);
    // Both 0 and -1 come with their code already set, and the destructor drops the temporary.
    if (target <= 0) {
        return static_cast<int>(target);  // the file stays as it was
    }
    kest::core::LineReader line;
    // The numbers agree with the search because both passes count LineReader lines from 1 and the
    // file was rewound.
    for (long number = 1; line.Next(in); ++number) {
        if (number != target) {
            // A null szLine writes nothing here, which deletes the line.
            line.WriteTo(out);
        } else if (szLine != nullptr) {
            fprintf(out, "%s\n", szLine);
        }
    }
    return rewrite.Commit(QLIB_ERR_READ_FAILED) == 0 ? 1 : -1;
}
