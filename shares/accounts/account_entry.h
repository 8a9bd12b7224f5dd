#ifndef KEST_SHARES_ACCOUNT_ENTRY_H
#define KEST_SHARES_ACCOUNT_ENTRY_H

// Stored account lines unpacked into one allocation: the C library's entry
// record followed by a copy of the line cut into its fields.

#include <cstddef>
#include <string>
#include <vector>

namespace kest::shares {

// Grows *ppEntry (*pcbEntry bytes) to hold the record of recordSize bytes and
// the line, copies the line behind the record and cuts it at every ":". The
// field texts come back in fields, which must number exactly `count` (else
// QLIB_ERR_BAD_FORMAT). 0 or -1.
int UnpackLine(const char *value, size_t count, void **ppEntry, size_t *pcbEntry, size_t recordSize,
               std::vector<char *> &fields);

// A numeric field of an entry: -1 when empty, else base 10 (false when it is
// not a number).
bool ParseEntryNumber(const char *text, long &value);

}  // namespace kest::shares

#endif
