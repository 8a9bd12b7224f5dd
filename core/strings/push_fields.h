#ifndef KEST_CORE_PUSH_FIELDS_H
#define KEST_CORE_PUSH_FIELDS_H

#include "qlib_szlist.h"
#include "text_lines.h"

namespace kest::core {

// Pushes the fields of the text (Split) onto the list. The number pushed, or
// -1.
int PushFields(const char *text, const char *seps, PQLIBSZLIST *ppList, EmptyFields empty);

}  // namespace kest::core

#endif
