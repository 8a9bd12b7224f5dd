// The tables of the sites the trust checker lets pass: kUnmended, each to be
// mended (trust_check.h says how) and its row removed; and kExceptions, the
// simulations of vendor kernel calls, which take the caller's path exactly as
// the kernel does (HACKING's trust-checker section lists them, and why).

#include "support/harness/trust_unmended.h"

#include <cstring>

namespace kest::test::trust {

namespace {

struct Site {
    const char *function;  // the caller's demangled name, without its parameters
    const char *call;      // the call as the checker names it
    const char *reason;    // "not yet mended: ...", or why it stays
};

const Site kExceptions[] = {
    {"kest::platform::SimulatedStat", "statx",
     "the vendor stat, simulated: the caller's path, as the kernel takes it"},
    {"kest::platform::(anonymous namespace)::ReadCrtimeAttr", "getxattr",
     "the vendor stat's creation time, simulated: the caller's path, as the kernel takes it"},
    {"kest::platform::(anonymous namespace)::ResolveCaseless", "lstat",
     "the vendor stat's caseless lookup, simulated: the caller's path, as the kernel walks it"},
    {"kest::platform::(anonymous namespace)::ResolveCaseless", "opendir",
     "the vendor stat's caseless lookup, simulated: the caller's path, as the kernel walks it"},
    {"kest::platform::SimulatedSetCrtime", "setxattr",
     "the vendor call setting a creation time, simulated: the caller's path, as the kernel "
     "takes it"},
    {"kest::platform::SimulatedSmbBits", "getxattr",
     "the vendor stat's SMB bits, simulated: the caller's path, as the kernel takes it"},
    {"PlatStatfs", "stat",
     "the file system's kind as the simulation marks it: statfs's own path, as the kernel "
     "takes it"},
    {"kest::fssim::device::RsrcOpen", "fopen",
     "the HFS+ simulation's store of forks, which the vendor file system keeps inside itself"},
    {"kest::fssim::device::RsrcStat", "stat",
     "the HFS+ simulation's store of forks, which the vendor file system keeps inside itself"},
    {nullptr, nullptr, nullptr},
};

const Site kUnmended[] = {
    {"kest::platform::SimulatedSmbFcntl", "fsetxattr",
     "not yet mended: the SMB bits are set on a user's entry by descriptor with no statement that "
     "the operation is for the user's own file (the archive bits cleared entry by entry)"},
    {"kest::shares::ea::RsrcAccess::RsrcAccess", "fchmod",
     "not yet mended: the resource fork below a held file lends a user's file the execute bit with "
     "no statement that it is the user's own, a file with a second name too"},
    {"kest::shares::ea::RsrcAccess::~RsrcAccess", "fchmod",
     "not yet mended: the resource fork below a held file takes the execute bit back from a user's "
     "file with no statement that it is the user's own"},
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
    {"(anonymous namespace)::Classify", "stat",
     "not yet mended: KESTFSMkdirP looks at each component by its path, following links"},
    {"KESTFSMkdirP", "lchown",
     "not yet mended: KESTFSMkdirP chowns each folder it made by its path"},
    {"KESTFSMkdirP", "mkdir",
     "not yet mended: KESTFSMkdirP makes each folder by its whole path, through a user's folders"},
    {"KESTFSMkdirP", "chmod", "not yet mended: KESTFSMkdirP sets each folder's mode by its path"},
    {"(anonymous namespace)::Classify", "lstat",
     "not yet mended: KESTFSMkdirP looks at each component by its whole path"},
    {"(anonymous namespace)::CarryMacFlags", "fchmod",
     "not yet mended: the flags carried to the entry of the resource file's owner are set with no "
     "statement that it is that user's own file"},
    {"kest::platform::SimulatedSmbHiddenSet", "setxattr",
     "not yet mended: the simulated hidden bit is set through a /proc/self/fd path of a user's "
     "entry with no statement that it is the user's own"},
    {"kest::platform::SimReadFile", "open",
     "not yet mended: the md simulation reads its sysfs files by path"},
    {"kest::platform::SimWriteFile", "open",
     "not yet mended: the md simulation writes its sysfs files by path"},
    {"kest::mdsim::(anonymous namespace)::MakeDirs", "mkdir",
     "not yet mended: the md simulation makes its sysfs folders by path"},
    {"kest::mdsim::(anonymous namespace)::Session::Render", "opendir",
     "not yet mended: the md simulation lists its sysfs folders by path"},
    {"kest::mdsim::(anonymous namespace)::Session::Render", "lstat",
     "not yet mended: the md simulation looks at its sysfs files by path"},
    {"(anonymous namespace)::ReadAttribute", "fopen",
     "not yet mended: an md array's sysfs attribute is read by its path, following a link"},
    {"(anonymous namespace)::ComponentSizeKB", "open",
     "not yet mended: an md array's component size is read by its sysfs path"},
    {"(anonymous namespace)::Rename", "stat",
     "not yet mended: the index's rename notice looks at the renamed entry in a share by its path, "
     "following a link"},
    {"(anonymous namespace)::Rebuild", "stat",
     "not yet mended: the index's rebuild notice looks at the entry in a share by its path, "
     "following a link"},
    {"(anonymous namespace)::IsVersionFile", "stat",
     "not yet mended: a package's version file is looked at by its path, following a link"},
    {"UPDTReplaceChecksumLine", "fopen",
     "not yet mended: the checksum list is opened by its path, following a link at its last name"},
    {"QLIBCFileUTime", "utimensat",
     "not yet mended: a copied entry's times are set by its path in a share, following a link"},
    {"KESTShareMove2Tmp", "renameat",
     "not yet mended: the share's folder is renamed into @tmp by its path, through the folder "
     "above it, which may be another share's"},
    {"kest::shares::(anonymous namespace)::CheckLiveFiles", "stat",
     "not yet mended: the account sets' live files in /tmp are looked at by path, following a "
     "link"},
    {"kest::core::ChangeGenerationGet", "lstat",
     "not yet mended: the change generation's lock file is looked at by its path in /tmp/lock"},
    {"kest::core::Folder::OpenRoot", "open",
     "not yet mended: a tree's root is opened by its whole path, through a user's folder of an "
     "external disk"},
    {nullptr, nullptr, nullptr},
};

bool Holds(const Site *table, const std::string &function, const char *call)
{
    for (const Site *site = table; site->function != nullptr; ++site) {
        if (strcmp(site->call, call) != 0) {
            continue;
        }
        const size_t length = strlen(site->function);
        if (function.compare(0, length, site->function) == 0 &&
            (function.size() == length || function[length] == '(')) {
            return true;
        }
    }
    return false;
}

}  // namespace

Standing StandingOf(const std::string &function, const char *call)
{
    if (Holds(kExceptions, function, call)) {
        return Standing::kException;
    }
    return Holds(kUnmended, function, call) ? Standing::kUnmended : Standing::kFails;
}

}  // namespace kest::test::trust
