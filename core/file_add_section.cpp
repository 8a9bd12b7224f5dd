/*
 * Appends a section with the pairs of a hash to a file, unless a header of that name is there
 * already. The arguments are checked before the open, so refused input creates no file. The lines
 * are then scanned for the header, the section is formatted in memory, and the block is written
 * and synced. The result is 1 when added, 0 when the section exists and -1 on failure.
 */
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

// Goes on after a short write with the bytes that are left; a write that returns 0 counts as
// failed, so the loop cannot spin.
bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The new section as one block of text, so that it reaches the file in one
// write and a crash leaves it whole or absent.
bool FormatSection(bool newlineFirst, const char *szSection, const QLIBSZHASH *pHash,
                   const char *szFormat, char **text, size_t *size)
{
    // The text and its size are final only after the fclose below. The buffer is the caller's to
    // free, also when formatting failed.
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
    if (kest::core::CheckHashLines(pHash) < 0) {
        return -1;
    }
    // The scan reads through the stream while the section is written straight to the descriptor;
    // O_APPEND puts it at the end wherever the reading stopped.
    int fd = open(szFile, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "a+");
    if (file == nullptr) {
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
    // After a failed format nothing is written, so no partial section reaches the file.
    if (ok && !(WriteAll(fd, text, size) && fsync(fd) == 0)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        ok = false;
    }
    free(text);
    // Closes fd as well, since the stream owns it after fdopen.
    fclose(file);
    return ok ? 1 : -1;
}
