/*
 * Cuts text into separate strings, SplitLines at newlines and Split at any single character of a
 * separator set.
 */
#include "text_lines.h"

#include <cstdlib>
#include <sys/types.h>

namespace kest::core {

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty
    // one.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Split(std::string_view text, std::string_view separators,
                               EmptyFields empty)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        // After a trailing separator start equals the size, which substr accepts as an empty
        // field. With kKeep, "a," gives two fields and an empty text gives one.
        size_t end = text.find_first_of(separators, start);
        std::string_view field =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (empty == EmptyFields::kKeep || !field.empty()) {
            fields.emplace_back(field);
        }
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

}  // namespace kest::core
