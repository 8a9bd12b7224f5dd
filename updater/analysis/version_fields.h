#ifndef KEST_UPDATER_VERSION_FIELDS_H
#define KEST_UPDATER_VERSION_FIELDS_H

// What the system and the package version readers share.

#include <cstddef>

#include "updt_version.h"

namespace kest::updt {

struct VersionField {
    const char *key;
    int size;             // the buffer the value must fit, with its NUL
    const char *failure;  // "%s:%d ..." and optionally "%s" for the file; null: not logged
    char value[128];
};

// Reads the fields in order and stops at the first one that is missing or
// does not fit its size (a cut number would compare as another version),
// after logging its failure text.
bool ReadVersionFields(const char *szFile, VersionField *fields, size_t count);

// Fills the common part of a record; fields holds the major version, minor
// version, build phase and build number in that order. True when the record
// is valid.
bool FillVersionRecord(UPDT_VERSION_INFO *pInfo, const char *szUnique, const VersionField *fields);

}  // namespace kest::updt

#endif
