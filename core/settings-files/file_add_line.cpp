/*
 * Adds one line to a text file: at its end, at its start, or before or after a line that matches a
 * pattern. The plain append is written in place, while the other cases copy the file through a
 * FileRewrite that ends in Commit. An append that finds no file falls through to the rewrite,
 * which creates it with the line as its only content.
 */
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_append.h"
#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

enum class Appended { kDone, kFailed, kMissing };

// The one in-place write: appending to a file that may be long.
Appended AppendInPlace(const char *szFile, const char *szLine)
{
    bool created;
    int fd = kest::core::OpenForAppend(szFile, false, created);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Appended::kMissing;
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return Appended::kFailed;
    }
    struct stat st;
    // Starts as a newline so that an empty file, from which nothing is read, gets no blank line in
    // front. A file ending in "a=1" with no newline gets "\nb=2\n" when "b=2" is added.
    char last = '\n';
    if (fstat(fd, &st) != 0 || (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1)) {
        close(fd);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return Appended::kFailed;
    }
    std::string text = (last != '\n' ? "\n" : "") + std::string(szLine) + "\n";
    bool ok = kest::core::AppendWhole(fd, text, szFile, false);
    close(fd);
    return ok ? Appended::kDone : Appended::kFailed;
}

}  // namespace

int QLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags)
{
    if (szFile == nullptr || szLine == nullptr || flags < 0 || kest::core::HasLineBreak(szLine)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool after = (flags & QLIB_FILE_INSERT_AFTER) != 0;
    if (szPattern == nullptr && after) {
        Appended appended = AppendInPlace(szFile, szLine);
        // Only a missing file goes on to the rewrite; a failed append returns here and is not
        // tried a second way.
        if (appended != Appended::kMissing) {
            return appended == Appended::kDone ? 1 : -1;
        }
    }
    kest::core::FileRewrite rewrite;
    if (rewrite.Begin(szFile, kest::core::FileRewrite::Missing::kCreate) < 0) {
        return -1;
    }
    FILE *in = rewrite.In();
    FILE *out = rewrite.Out();
    // Without a pattern the line goes first (the append was handled above).
    long target = 0;
    if (!rewrite.Creating() && szPattern != nullptr) {
        target = kest::core::FindMatchingLine(in, szPattern, flags);
        if (target <= 0) {
            return static_cast<int>(target);  // the file stays as it was
        }
    }
    // Still 0 when there is no pattern or the file is being created. A matching line is numbered
    // from 1, so it is left to the copy loop.
    if (target == 0) {
        fprintf(out, "%s\n", szLine);
    }
    if (!rewrite.Creating()) {
        kest::core::LineReader line;
        for (long number = 1; line.Next(in); ++number) {
            if (number == target && !after) {
                fprintf(out, "%s\n", szLine);
            }
            line.WriteTo(out);
            if (number == target && after) {
                // The last line of a file may lack its newline; without this one the added line
                // would be joined to it.
                if (line.Data()[line.Size() - 1] != '\n') {
                    fputc('\n', out);
                }
                fprintf(out, "%s\n", szLine);
            }
        }
    }
    return rewrite.Commit(QLIB_ERR_READ_FAILED) == 0 ? 1 : -1;
}
