// The one table of the sites the trust checker reports without failing the
// test: each is to be mended (trust_check.h says how) and its row removed.

#include "support/harness/trust_unmended.h"

#include <cstring>

namespace kest::test::trust {

namespace {

struct Unmended {
    const char *function;  // the caller's demangled name, without its parameters
    const char *call;      // the call as the checker names it
    const char *reason;    // "not yet mended: ..."
};

const Unmended kUnmended[] = {
    {"kest::platform::SimulatedSmbFcntl", "fsetxattr",
     "not yet mended: the SMB bits are set on a user's entry by descriptor with no statement that "
     "the operation is for the user's own file (the archive bits cleared entry by entry)"},
    {"kest::shares::ea::RsrcAccess::RsrcAccess", "chmod",
     "not yet mended: the resource fork below a held file changes the mode of a user's file by its "
     "/proc/self/fd path"},
    {"kest::shares::ea::RsrcAccess::~RsrcAccess", "chmod",
     "not yet mended: the resource fork below a held file puts back the mode of a user's file by "
     "its /proc/self/fd path"},
    {"kest::fssim::device::RsrcOpen", "fopen",
     "not yet mended: the HFS+ simulation's fork store is opened by path in a folder others write"},
    {"kest::fssim::device::RsrcStat", "stat",
     "not yet mended: the HFS+ simulation's fork store is looked at by path in a folder others "
     "write"},
    {"(anonymous namespace)::Change::PrepareEncrypt", "nftw",
     "not yet mended: the share's tree is walked by path (nftw) below a folder others write"},
    {nullptr, nullptr, nullptr},
};

}  // namespace

bool IsUnmended(const std::string &function, const char *call)
{
    for (const Unmended &site : kUnmended) {
        if (site.function == nullptr || strcmp(site.call, call) != 0) {
            continue;
        }
        const size_t length = strlen(site.function);
        if (function.compare(0, length, site.function) == 0 &&
            (function.size() == length || function[length] == '(')) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::test::trust
