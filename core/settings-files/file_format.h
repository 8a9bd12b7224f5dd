#ifndef KEST_CORE_FILE_FORMAT_H
#define KEST_CORE_FILE_FORMAT_H

// The writers' formats are applied to exactly two texts, a key and a value.

#include <cstddef>

namespace kest::core {

// True when the format's conversions are exactly two plain "%s" ("%%" is
// text): any other would read or write an argument that is not there. Their
// offsets in *first and *second.
bool FindTwoTextConversions(const char *format, size_t *first, size_t *second);

// FindTwoTextConversions for the key writers, which take any layout of the
// two texts: null (the default format) or such a format passes; else QLIB_ERR_BAD_PARAMETER.
bool CheckTwoTextFormat(const char *format);

}  // namespace kest::core

#endif
