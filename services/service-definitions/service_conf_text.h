#ifndef KEST_SERVICES_SERVICE_CONF_TEXT_H
#define KEST_SERVICES_SERVICE_CONF_TEXT_H

// The texts of service definitions that more than one reader checks.

#include <string>

namespace kest::services {

// A section name of a definition file: not empty, only letters, digits, "-",
// "." and "_".
bool IsServiceSectionName(const char *szName);

// The port a number text names (decimal digits only, below 65536), or -1
// with QLIB_ERR_BAD_PARAMETER; a text that is not empty is also logged as an
// illegal port.
int ServicePortNumber(const std::string &text);

// The text with blanks, tabs, CR and LF cut from both ends.
std::string Trimmed(const std::string &text);

}  // namespace kest::services

#endif
