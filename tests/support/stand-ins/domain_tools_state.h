#ifndef KEST_TESTS_DOMAIN_TOOLS_STATE_H
#define KEST_TESTS_DOMAIN_TOOLS_STATE_H

// The state of the domain tools' stand-in (domain_tools.h) as the fixture
// writes it and the program reads it, and the files of what the program
// recorded.

#include <string>
#include <vector>

#include "support/stand-ins/domain_tools.h"

namespace kest::test::domaintools {

constexpr const char *kDir = "/.sandbox/domain";
constexpr const char *kState = "/.sandbox/domain/state";
constexpr const char *kLock = "/.sandbox/domain/lock";
constexpr const char *kInputs = "/.sandbox/domain/inputs";
constexpr const char *kJoinPrefix = "/.sandbox/domain/join.";
constexpr const char *kKrb5Prefix = "/.sandbox/domain/krb5.";

// One line per fact, its fields separated by tabs.
std::string Save(const DomainFixture &fixture);
DomainFixture Load(const std::string &text);

// A recorded text on one line: backslash, tab and newline escaped.
std::string Escape(const std::string &text);
std::string Unescape(const std::string &text);

std::vector<std::string> SplitTabs(const std::string &line);

}  // namespace kest::test::domaintools

#endif
