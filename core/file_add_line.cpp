/*
 * Adds a line to a text file: first, last, or next to a line that matches a pattern. An append
 * without a pattern is written in place if the file exists; the other cases go through
 * FileRewrite, which copies the old lines to a new output with the added one among them and ends
 * in Commit. The result is 1 once the line is added and -1 when a write fails; a search without a
 * match hands back its own value, zero or negative.
 */
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_lines.h"
#include "file_rewrite.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

// kMissing sets no error: the caller then takes the rewrite path, which creates the file.
enum class Appended { kDone, kFailed, kMissing };

// The one in-place write: appending to a file that may be long. The line
// goes out in a single write, so a crash leaves it whole or absent.
Appended AppendInPlace(const char *szFile, const char *szLine)
{
    int fd = open(szFile, O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Appended::kMissing;
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return Appended::kFailed;
    }
    struct stat st;
    // Starts as a newline so that an empty file, whose last byte cannot be read, gets no blank
    // line first.
    char last = '\n';
    if (fstat(fd, &st) != 0 || (st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1)) {
        close(fd);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return Appended::kFailed;
    }
    // An unfinished last line is ended first: adding "b" to a file that holds just "a" writes
    // "\nb\n".
    std::string text = (last != '\n' ? "\n" : "") + std::string(szLine) + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return Appended::kFailed;
    }
    return Appended::kDone;
}

}  // namespace

int QLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags)
{
    if (szFile == nullptr || szLine == nullptr || flags < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool after = (flags & QLIB_FILE_INSERT_AFTER) != 0;
    if (szPattern == nullptr && after) {
        Appended appended = AppendInPlace(szFile, szLine);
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
    // Also taken when the file is being created: there is nothing to search, so a pattern is
    // ignored.
    if (target == 0) {
        fprintf(out, "%s\n", szLine);
    }
    if (!rewrite.Creating()) {
        kest::core::LineReader line;
        // Numbers start at 1, so a target of 0 meets no line here and the old lines are only
        // copied.
        for (long number = 1; line.Next(in); ++number) {
            if (number == target && !after) {
                fprintf(out, "%s\n", szLine);
            }
            line.WriteTo(out);
            if (number == target && after) {
                // The match may be the last line of a file without a final newline; the new line
                // would otherwise be joined to it.
                if (line.Data()[line.Size() - 1] != '\n') {
                    fputc('\n', out);
                }
                fprintf(out, "%s\n", szLine);
            }
        }
    }
    return rewrite.Commit(QLIB_ERR_READ_FAILED) == 0 ? 1 : -1;
}
