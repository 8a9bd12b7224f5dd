#ifndef KEST_SERVICES_TEXT_CHECKS_H
#define KEST_SERVICES_TEXT_CHECKS_H

// What a domain text may hold before it goes into a settings file or a file
// name, and the upper case names are compared in.

#include <string>

#include "wini.h"

namespace kest::services::domain {

// No control character in the text.
bool ControlFree(const std::string &text);
// A domain text that may stand in a settings file: no control character
// and no "[" or "]", which would end a value's line or open a section.
bool TextSafe(const std::string &text);
// Whether the domain, realm, workgroup and every DC-list entry of a join
// record are TextSafe; sets QLIB_ERR_BAD_PARAMETER and logs when not.
bool JoinTextsSafe(const WINI_JOIN_INFO &info);
// A domain name that may also stand in a file name: TextSafe, one path
// component (path_name.h) and no ".." anywhere.
bool NameSafeInPath(const std::string &name);

// The text upper-cased as account and domain names are compared; false
// when it cannot be.
bool Upper(const std::string &text, std::string *upper);

}  // namespace kest::services::domain

#endif
