#ifndef KEST_SERVICES_NSS_LINE_EDIT_H
#define KEST_SERVICES_NSS_LINE_EDIT_H

// A database's line of the name-service order ("passwd: files winbind"), as
// the source switch edits it.

#include <string>

namespace kest::services {

// The line with the source appended (enable 1) or its first " source" (else
// its first "source") removed (enable 0). 1 when the line changed, 0 when it
// already was so (also for another enable), -1 when the source it holds
// could not be removed.
int NssLineEdit(std::string &line, const char *source, int enable);

}  // namespace kest::services

#endif
