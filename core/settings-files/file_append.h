#ifndef KEST_CORE_FILE_APPEND_H
#define KEST_CORE_FILE_APPEND_H

// The few writers that append in place instead of rewriting (a line, a new
// section, an error log entry): the text is added whole or not at all.

#include <string>

namespace kest::core {

// Opens the file for reading and appending. A missing file is created (mode
// 0666 & ~umask) when `create` is set, and `created` tells whether this very
// call made it. The descriptor, or -1 with errno.
int OpenForAppend(const char *path, bool create, bool &created);

// Writes text at the end of the file and syncs it. When that fails the file
// is cut back to the length it had, so that no piece of the text is left to
// join the next line appended; a file the caller just created is removed.
// True, or false with QLIB_ERR_WRITE_FAILED.
bool AppendWhole(int fd, const std::string &text, const char *path, bool created);

}  // namespace kest::core

#endif
