// A database's line of /etc/nsswitch.conf as a user or another program left
// it, with a source switched on and off as the directory joins do. The input
// is the line, then (after a NUL byte) the source. An edit that changes the
// line changes it by the source alone.

#include <string>
#include <vector>

#include "nss/nss_line_edit.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> fields = kest::fuzz::Fields(data, size, 2);
    // The texts as the C strings they are read into.
    const std::string found = fields[0].substr(0, fields[0].find('\0'));
    const std::string source = fields[1].substr(0, fields[1].find('\0'));

    std::string line = found;
    int edited = kest::services::NssLineEdit(line, source.c_str(), 1);
    KEST_FUZZ_CHECK(edited == 0 || edited == 1);
    KEST_FUZZ_CHECK(edited == 1 ? line == found + " " + source : line == found);

    const std::string before = line;
    edited = kest::services::NssLineEdit(line, source.c_str(), 0);
    KEST_FUZZ_CHECK(edited == 0 || edited == 1);
    KEST_FUZZ_CHECK(edited == 1 ? line.size() + source.size() == before.size() ||
                                      line.size() + source.size() + 1 == before.size()
                                : line == before);

    line = found;
    KEST_FUZZ_CHECK(kest::services::NssLineEdit(line, source.c_str(), 2) == 0 && line == found);
    return 0;
}
