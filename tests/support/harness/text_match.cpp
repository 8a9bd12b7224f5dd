/*
 * Compiles the given expression anew on each call, matches it against the whole text or searches
 * within it, and copies the captures out as strings. An expression that is not valid ECMAScript
 * throws std::regex_error to the caller.
 */
#include "support/harness/text_match.h"

#include <regex>

namespace kest::test {

namespace {

// A group that took no part in the match still gets its place, as an empty string, so index N
// stays the N-th group.
void Groups(const std::smatch &match, std::vector<std::string> *groups)
{
    if (groups != nullptr) {
        groups->clear();
        for (const auto &group : match) {
            groups->push_back(group.str());
        }
    }
}

}  // namespace

bool FullMatch(const std::string &text, const std::string &expression,
               std::vector<std::string> *groups)
{
    std::smatch match;
    // On a mismatch the function returns before Groups, so *groups keeps what the caller had in
    // it.
    if (!std::regex_match(text, match, std::regex(expression))) {
        return false;
    }
    Groups(match, groups);
    return true;
}

bool PartMatch(const std::string &text, const std::string &expression,
               std::vector<std::string> *groups, size_t *position)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(expression))) {
        return false;
    }
    Groups(match, groups);
    // Counted in chars from 0: "[0-9]+" in "ab12" gives 2.
    if (position != nullptr) {
        *position = static_cast<size_t>(match.position(0));
    }
    return true;
}

std::string ReplaceMatches(const std::string &text, const std::string &expression,
                           const std::string &with)
{
    return std::regex_replace(text, std::regex(expression), with);
}

}  // namespace kest::test
