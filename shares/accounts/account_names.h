#ifndef KEST_SHARES_ACCOUNT_NAMES_H
#define KEST_SHARES_ACCOUNT_NAMES_H

// Names and stored values of the account databases.

#include <cstdint>
#include <string>
#include <vector>

#include "qlib_bdb.h"

namespace kest::shares {

// The name upper-cased as the keys hold it (without the NUL). False on
// failure, with the error state set.
bool UpperName(const char *name, std::string &upper);

// The key of a uid or gid: 16 zero-padded digits and the NUL, 17 bytes.
std::string IdKey(uint32_t id);

// The value under the text key with its NUL, as text: up to its first NUL.
// 0, or -1 with the database's error (QLIB_ERR_NOT_FOUND when absent).
int GetText(QLIBBDB *db, const std::string &key, std::string &value);
// Stores the text with its NUL under the text key with its NUL.
int SetText(QLIBBDB *db, const std::string &key, const std::string &value);

// A decimal id field, wholly digits: false otherwise or outside 32 bits (a
// leading "-" counts down from 2^32, as the LDAP entries' -1).
bool ParseId(const std::string &text, uint32_t &id);

// The fields of text between the separators, empty ones included.
std::vector<std::string> SplitFields(const std::string &text, char sep);

}  // namespace kest::shares

#endif
