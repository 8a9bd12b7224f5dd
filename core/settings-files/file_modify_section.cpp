#include "file_modify_section.h"

#include <string>

#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace kest::core {

int FileModifySection(const char *file, const char *section, const char *name,
                      const QLIBSZHASH *hash, const char *format, Sections which)
{
    PairSplitter pair;
    if (!pair.Ready()) {
        return -1;
    }
    FileRewrite rewrite;
    if (rewrite.Begin(file, FileRewrite::Missing::kFail) < 0) {
        return -1;
    }
    FILE *out = rewrite.Out();
    bool found = false;
    bool inside = false;
    LineReader line;
    while (line.Next(rewrite.In())) {
        if (line.Data()[0] == '[') {
            inside = QLIBCFileMatchSection(line.Data(), line.Size(), section) == 1 &&
                     (which == Sections::kEvery || !found);
            if (inside) {
                found = true;
                if (hash != nullptr && QLIBCSzHash2File(out, name, hash, format) < 0) {
                    return -1;
                }
                continue;
            }
        } else if (inside) {
            // Pairs are what the section's reader returns, so they are what
            // the caller replaces; anything else is kept, and so is a pair
            // set in by blanks that could not be written back as it reads
            // (a comment, or a key beginning with "[").
            std::string text = line.Text();
            if (!IsCommentLine(text.c_str()) && pair.Split(text.c_str()) &&
                IsWritableKey(pair.Key())) {
                continue;
            }
        }
        line.WriteTo(out);
    }
    if (!found && !StoppedShort(rewrite.In())) {
        rewrite.Abandon();
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return 0;
    }
    return rewrite.Commit(QLIB_ERR_READ_FAILED) == 0 ? 1 : -1;
}

}  // namespace kest::core
