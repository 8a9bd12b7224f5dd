#ifndef KEST_STORAGE_SPACE_MAP_READ_H
#define KEST_STORAGE_SPACE_MAP_READ_H

// The space map reader on a document already parsed, for KESTSpaceMapFileParse
// and the map's fuzz target.

#include <libxml/parser.h>

#include "kest_space.h"

namespace kest::storage {

constexpr int kSpaceMapParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The spaces of the document (file names it in log lines) into *ppList: their
// number, or -1 when its root is not "spaces".
int ReadSpaceMap(xmlDoc *doc, const char *szFile, SPACE_INFO **ppList);

// The same of the map an open descriptor reads (file names it in log lines):
// the number of spaces, or -1 (logged) when it cannot be read or parsed.
int ReadSpaceMapFrom(int fd, const char *szFile, SPACE_INFO **ppList);

}  // namespace kest::storage

#endif
