/*
 * Appends a section and its keys to a file unless a header for that section is already there.
 * Arguments and hash pairs are checked before the file is opened, so bad input creates no file.
 * One descriptor serves for both steps: a stream over it reads the lines in search of the header,
 * then the block built in memory is appended through it. The result is 1 when added, 0 when
 * already present and -1 on failure.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "file_append.h"
#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

// The new section as one block of text, so that it reaches the file in one
// write, whole or not at all.
bool FormatSection(bool newlineFirst, const char *szSection, const QLIBSZHASH *pHash,
                   const char *szFormat, char **text, size_t *size)
{
    FILE *block = open_memstream(text, size);
    if (block == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return false;
    }
    bool ok = !newlineFirst || fputc('\n', block) != EOF;
    if (!ok) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
    }
    ok = ok && QLIBCSzHash2File(block, szSection, pHash, szFormat) == 0;
    // Closing the stream brings *text and *size up to date. The buffer is then the caller's to
    // free, also when formatting failed.
    fclose(block);
    return ok;
}

}  // namespace

int QLIBCFileAddSection(const char *szFile, const char *szSection, const QLIBSZHASH *pHash,
                        const char *szFormat)
{
    if (szFile == nullptr || szSection == nullptr || pHash == nullptr ||
        kest::core::HasLineBreak(szSection) || !QLIBIFileCheckFormat(szFormat)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (kest::core::CheckHashPairs(pHash) < 0) {
        return -1;
    }
    bool created;
    int fd = kest::core::OpenForAppend(szFile, true, created);
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "r");
    if (file == nullptr) {
        // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only a failed
        // fdopen leaves it to be closed here.
        if (fd >= 0) {
            close(fd);
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    bool exists = false;
    bool endsWithNewline = false;
    kest::core::LineReader line;
    while (!exists && line.Next(file)) {
        exists = QLIBCFileMatchSection(line.Data(), line.Size(), szSection) == 1;
        endsWithNewline = line.Data()[line.Size() - 1] == '\n';
    }
    // A read that broke off has not shown that the section is absent, and appending then could add
    // it twice.
    if (!exists && kest::core::StoppedShort(file)) {
        fclose(file);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (exists) {
        fclose(file);
        return 0;
    }
    char *text = nullptr;
    size_t size = 0;
    bool ok = FormatSection(!endsWithNewline, szSection, pHash, szFormat, &text, &size);
    if (ok) {
        // O_APPEND puts the text at the end of the file, wherever the reading stopped.
        ok = kest::core::AppendWhole(fd, std::string(text, size), szFile, created);
    } else if (created) {
        // AppendWhole, which removes a new file when its write fails, has not run here, so the
        // empty file is removed now.
        unlink(szFile);
    }
    free(text);
    fclose(file);
    return ok ? 1 : -1;
}
