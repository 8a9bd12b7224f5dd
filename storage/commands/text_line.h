#ifndef KEST_STORAGE_TEXT_LINE_H
#define KEST_STORAGE_TEXT_LINE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>

namespace kest::storage {

// The next line of any length from the stream, without its line end: true,
// or false at the end.
inline bool ReadTextLine(FILE *stream, std::string &line)
{
    line.clear();
    char *text = nullptr;
    size_t size = 0;
    ssize_t length = getline(&text, &size, stream);
    if (length >= 0) {
        line.assign(text, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
    }
    free(text);
    return length >= 0;
}

}  // namespace kest::storage

#endif
