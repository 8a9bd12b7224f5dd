#ifndef KEST_STORAGE_TEXT_LINE_H
#define KEST_STORAGE_TEXT_LINE_H

// The layer file's fuzz target reads its lines through this name; the lines
// are core's (ReadLine), as the library reads them.

#include <cstdio>
#include <string>

#include "text_lines.h"

namespace kest::storage {

inline bool ReadTextLine(FILE *stream, std::string &line)
{
    return kest::core::ReadLine(stream, &line);
}

}  // namespace kest::storage

#endif
