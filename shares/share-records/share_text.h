#ifndef KEST_SHARES_SHARE_TEXT_H
#define KEST_SHARES_SHARE_TEXT_H

// Splitting the texts of shares: paths at "/", user lists at ",".

#include <string>
#include <vector>

namespace kest::shares::share {

// Every field between separators, empty ones too ("a//b" gives "a", "", "b").
std::vector<std::string> Split(const std::string &text, char separator);

}  // namespace kest::shares::share

#endif
