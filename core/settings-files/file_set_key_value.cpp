/*
 * Sets one key in a file, creating the file if need be. Other lines are copied as they are, the
 * first line with the key is replaced and later ones with it are dropped. A key that was not met
 * is appended.
 */
#include <string>

#include "file_format.h"
#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat)
{
    if (szFile == nullptr || szKey == nullptr || szValue == nullptr ||
        !kest::core::IsWritableKey(szKey) || kest::core::HasLineBreak(szValue)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!kest::core::CheckTwoTextFormat(szFormat)) {
        return -1;
    }
    const char *format = szFormat != nullptr ? szFormat : "%s=%s\n";
    kest::core::FileRewrite rewrite;
    if (rewrite.Begin(szFile, kest::core::FileRewrite::Missing::kCreate) < 0) {
        return -1;
    }
    FILE *out = rewrite.Out();
    bool replaced = false;
    bool endsWithNewline = true;
    if (!rewrite.Creating()) {
        kest::core::LineReader line;
        while (line.Next(rewrite.In())) {
            // Next gives at least one byte when it succeeds, so Size() - 1 is a valid index.
            endsWithNewline = line.Data()[line.Size() - 1] == '\n';
            std::string keyText = line.Text();
            if (!QLIBCFileLineKeyMatch(&keyText[0], szKey)) {
                line.WriteTo(out);
            } else if (!replaced) {
                // The key text stays exactly as it stood before its "=" (a
                // line without one loses its whole line end, CR included).
                replaced = true;
                // The matcher has put a NUL over the "=", so the copied key ends there: with "port
                // = 80", value "81" and the default format, "port =81" is written.
                fprintf(out, format, kest::core::WithoutLineEnd(keyText.c_str()).c_str(), szValue);
            }
        }
    }
    if (!replaced) {
        // Without this the new pair would run on from an unfinished last line: "a=1" and "b=2"
        // would become "a=1b=2".
        if (!endsWithNewline) {
            fputc('\n', out);
        }
        fprintf(out, format, szKey, szValue);
    }
    return rewrite.Commit(QLIB_ERR_WRITE_FAILED) == 0 ? 1 : -1;
}
