#ifndef KEST_SERVICES_TEXT_CUTS_H
#define KEST_SERVICES_TEXT_CUTS_H

// Cutting a server entry and a tool's line down to what is used.

#include <string>

namespace kest::services::domain {

// An entry without the ":" and port that may follow a server.
inline std::string WithoutPort(const std::string &entry)
{
    return entry.substr(0, entry.find(':'));
}

// The text without one line end at its end.
inline std::string WithoutLineEnd(std::string line)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

}  // namespace kest::services::domain

#endif
