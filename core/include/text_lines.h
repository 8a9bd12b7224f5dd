#ifndef KEST_CORE_TEXT_LINES_H
#define KEST_CORE_TEXT_LINES_H

// Cutting text into lines and fields.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"

namespace kest::core {

inline bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The next line of any length from the stream (base's, line_reader.h).
using base::ReadLine;

// The text's lines without their line ends; a last line without one counts.
std::vector<std::string> SplitLines(std::string_view text);

// Whether empty fields count: between two separators side by side, before a
// first one or after a last one, and the one field of an empty text.
enum class EmptyFields { kKeep, kSkip };

// The fields between any of the separators.
std::vector<std::string> Split(std::string_view text, std::string_view separators,
                               EmptyFields empty);

}  // namespace kest::core

#endif
