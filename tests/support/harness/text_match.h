#ifndef KEST_TESTS_TEXT_MATCH_H
#define KEST_TESTS_TEXT_MATCH_H

// Regular expressions (ECMAScript) for the tests, instantiated here once: a
// test source that used <regex> itself took seconds longer to build.

#include <cstddef>
#include <string>
#include <vector>

namespace kest::test {

// Whether the whole text matches; *groups, when given, gets the whole match
// and then each group.
bool FullMatch(const std::string &text, const std::string &expression,
               std::vector<std::string> *groups = nullptr);
// Whether a part of the text matches: *groups as above, *position where the
// first match begins.
bool PartMatch(const std::string &text, const std::string &expression,
               std::vector<std::string> *groups = nullptr, size_t *position = nullptr);
// The text with every match replaced (with "$1" and the like for groups).
std::string ReplaceMatches(const std::string &text, const std::string &expression,
                           const std::string &with);

}  // namespace kest::test

#endif
