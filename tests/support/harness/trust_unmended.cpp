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
    {"kest::core::(anonymous namespace)::ChangeFd", "fchown",
     "not yet mended: a user's tree is re-owned entry by entry with no statement that each is the "
     "user's own, and a file with a second name is changed too"},
    {"kest::core::(anonymous namespace)::ChangeFd", "fchmod",
     "not yet mended: a user's tree is re-moded entry by entry with no statement that each is the "
     "user's own, and a file with a second name is changed too"},
    {"kest::core::(anonymous namespace)::TreeChanger::Entry", "fchownat",
     "not yet mended: a link of a user's tree is re-owned by its name"},
    {"kest::core::(anonymous namespace)::Finish", "fchmod",
     "not yet mended: a copied entry's mode is set on a copy not known to be made by this process"},
    {"kest::core::(anonymous namespace)::Finish", "futimens",
     "not yet mended: a copied entry's times are set on a copy not known to be made by this process"},
    {"kest::core::(anonymous namespace)::TreeCopier::Link", "fchownat",
     "not yet mended: a copied link is re-owned by its name in a folder others write"},
    {"kest::core::(anonymous namespace)::TreeCopier::Link", "utimensat",
     "not yet mended: a copied link's times are set by its name in a folder others write"},
    {"kest::core::ReadWholeFile", "open",
     "not yet mended: a whole file is read by its path, following a link at its last name"},
    {"kest::core::Replacement::Begin", "mkostemp",
     "not yet mended: the temporary is made by path, beside a file whose folder may be a user's"},
    {"kest::platform::SimulatedStat", "statx",
     "not yet mended: the simulated vendor stat takes the caller's path as the kernel would"},
    {"kest::platform::(anonymous namespace)::ReadCrtimeAttr", "getxattr",
     "not yet mended: the simulated creation time is read by the caller's path"},
    {"kest::platform::(anonymous namespace)::ResolveCaseless", "lstat",
     "not yet mended: the simulated caseless lookup walks the caller's path by name"},
    {"kest::platform::(anonymous namespace)::ResolveCaseless", "opendir",
     "not yet mended: the simulated caseless lookup lists the caller's folders by path"},
    {"kest::platform::SimulatedSetCrtime", "setxattr",
     "not yet mended: the simulated creation time is set by the caller's path"},
    {"(anonymous namespace)::Classify", "stat",
     "not yet mended: KESTFSMkdirP looks at each component by its path, following links"},
    {"KESTFSMkdirP", "lchown",
     "not yet mended: KESTFSMkdirP chowns each folder it made by its path"},
    {"KESTFSMkdirP", "mkdir",
     "not yet mended: KESTFSMkdirP makes each folder by its whole path, through a user's folders"},
    {"KESTFSMkdirP", "chmod", "not yet mended: KESTFSMkdirP sets each folder's mode by its path"},
    {"(anonymous namespace)::Classify", "lstat",
     "not yet mended: KESTFSMkdirP looks at each component by its whole path"},
    {"PlatStatfs", "stat",
     "not yet mended: the file system's kind is looked up by the caller's path"},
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
