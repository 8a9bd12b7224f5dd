#ifndef KEST_CORE_STRING_SPLIT_H
#define KEST_CORE_STRING_SPLIT_H

#include "qlib_szlist.h"

namespace kest::core {

// Pushes the fields of a copy of text onto the list, skipping empty ones
// when asked. The number pushed, or -1.
int Split(const char *text, const char *seps, PQLIBSZLIST *ppList, bool skipEmpty);

}  // namespace kest::core

#endif
