#ifndef KEST_SERVICES_LINE_REPLACE_OR_ADD_H
#define KEST_SERVICES_LINE_REPLACE_OR_ADD_H

namespace kest::services {

// Replaces the first line of the file holding the pattern by szLine, or
// appends szLine when none holds it. The matching line is looked up in 128
// bytes: a longer one is an error (QLIB_ERR_BUFFER_TOO_SMALL), not a line half replaced.
// Failures are logged as "<who> (<line>) Failed to get|set|add line in
// <label> (0x<code>)". 0 or -1.
int LineReplaceOrAdd(const char *szFile, const char *szPattern, const char *szLine, const char *who,
                     const char *label);

}  // namespace kest::services

#endif
