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
    {"kest::core::Folder::OpenRoot", "open",
     "not yet mended: the share copies open the folders of the paths they are given by those "
     "paths (file_copy_carried.cpp, file_copy_regular.cpp, file_copy_staged.cpp, "
     "file_copy_directory_tree.cpp), through a user's folder of a disk when the path goes there"},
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
