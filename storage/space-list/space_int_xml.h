#ifndef KEST_STORAGE_SPACE_INT_XML_H
#define KEST_STORAGE_SPACE_INT_XML_H

// The writers of the space map's elements. The text is built in memory and
// stored whole (KESTSpaceMapFileStore); every element starts on its own line,
// indented by one TAB a level.

#include <string>

#include "kest_space.h"

namespace kest::storage::xml {

// An attribute value as XML carries it: "&<>\"" as entities, TAB, LF and CR
// as character references (a parser would turn them into blanks), and "?"
// for a byte XML cannot carry (another control character, a byte of no
// valid UTF-8 character).
std::string Escaped(const char *value);

// The whole map of a list; with the member disks of every RAID for the
// history copies.
std::string MapText(const SPACE_INFO *list, bool withDisks);

}  // namespace kest::storage::xml

#endif
