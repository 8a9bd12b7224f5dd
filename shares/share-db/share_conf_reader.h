#ifndef KEST_SHARES_SHARE_CONF_READER_H
#define KEST_SHARES_SHARE_CONF_READER_H

// Reads an smb.conf stream section by section, as the share database is
// built from it: a reserved section as the list of its trimmed lines (its
// name first), a share section as the hash of its pairs. A share section with
// a line that is no pair (a comment among them) is left out whole.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace kest::shares::share {

// One complete section: the list of a reserved one or the hash of a share.
using SectionSink =
    std::function<void(const char *name, int type, const QLIBSZLIST *list, const QLIBSZHASH *hash)>;

// 0 once the stream was read to its end, -1 when it could not be (or memory
// ran out).
int ReadShareConf(FILE *stream, const SectionSink &sink);

// A section as it stands in the file: its bytes from its section line up to
// the next one, and the name that line gives (empty when it gives none).
struct RawSection {
    std::string name;
    std::string text;
};

// The file cut at its section lines, as the reader above cuts it: the bytes
// before the first, then each section; together, every byte of the file.
struct RawShareConf {
    std::string preamble;
    std::vector<RawSection> sections;
};

// 0 once the stream was read to its end, -1 when it could not be.
int SplitShareConf(FILE *stream, RawShareConf &conf);

}  // namespace kest::shares::share

#endif
