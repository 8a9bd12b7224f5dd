#ifndef KEST_SHARES_SHARE_SECTION_WRITE_H
#define KEST_SHARES_SHARE_SECTION_WRITE_H

// The smb.conf sections of a regeneration: a share with the keys it is
// written with, and a reserved section line by line as it was read.

#include <cstdio>
#include <string>
#include <string_view>

#include "kest_share.h"

namespace kest::shares::share {

// Rewrites a comma list with each name once, in the order a 1024-byte hash
// keeps them. 0, or -1.
int RemoveSameUsers(std::string &list);

// 0, or -1: a record that could not be stored (a text that would add lines,
// a bad name or path), a bad access type, or a failed write.
int WriteShareSection(FILE *out, const KESTSHARE &share);
// A key a share's section is written with, or would be for another record
// (also under the other names smb.conf knows it by), as smb.conf compares
// keys: without regard to case and blanks.
bool IsShareSectionKey(std::string_view key);
// The list's first item is the section's name, the others its lines.
int WriteReservedSection(FILE *out, const QLIBSZLIST &section);

}  // namespace kest::shares::share

#endif
