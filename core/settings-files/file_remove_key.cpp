/*
 * Drops every line whose key matches by copying the other lines to a rewrite, and returns how many
 * went.
 */
#include <string>

#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"

int QLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    if (szFile == nullptr || szKey == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::core::FileRewrite rewrite;
    if (rewrite.Begin(szFile, kest::core::FileRewrite::Missing::kFail) < 0) {
        return -1;
    }
    int removed = 0;
    kest::core::LineReader line;
    while (line.Next(rewrite.In())) {
        std::string keyText = line.Text();
        // Matching puts a NUL over the "=", so it gets a copy and the line itself can be written
        // unchanged.
        if (QLIBCFileLineKeyMatch(&keyText[0], szKey)) {
            ++removed;
        } else {
            line.WriteTo(rewrite.Out());
        }
    }
    // After a read cut short, a count of 0 proves nothing, so Commit is left to report the
    // failure.
    if (removed == 0 && !kest::core::StoppedShort(rewrite.In())) {
        // Nothing to do: the file keeps its inode.
        rewrite.Abandon();
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return 0;
    }
    return rewrite.Commit(QLIB_ERR_WRITE_FAILED) == 0 ? removed : -1;
}
