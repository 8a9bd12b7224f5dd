/*
 * Cuts a text at every separator.
 */
#include "share_text.h"

namespace kest::shares::share {

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            // The rest is added even when empty: "a/" gives "a" and "", and an empty text gives
            // one empty field.
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace kest::shares::share
