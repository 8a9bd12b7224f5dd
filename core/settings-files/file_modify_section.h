#ifndef KEST_CORE_FILE_MODIFY_SECTION_H
#define KEST_CORE_FILE_MODIFY_SECTION_H

#include "qlib_szhash.h"

namespace kest::core {

// Which sections of the name a rewrite changes.
enum class Sections {
    kEvery,
    kFirst,  // the one the section reader reads; later ones stay as they are
};

// Rewrites the sections named `section`: their header and their pairs give
// way to "[name]" and the hash's pairs with the format, or are dropped when
// the hash is null. A section ends at the next line that begins with "[", as
// the readers see it; its comments (also those set in by blanks) and its
// lines that are no pair stay. 1, 0 when there is no such section (QLIB_ERR_NOT_FOUND,
// file untouched), or -1.
int FileModifySection(const char *file, const char *section, const char *name,
                      const QLIBSZHASH *hash, const char *format,
                      Sections which = Sections::kEvery);

}  // namespace kest::core

#endif
