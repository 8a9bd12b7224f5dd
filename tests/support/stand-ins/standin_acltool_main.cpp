// kest-acltool: the ACL tool's stand-in (standin_acltool.h). A program, not a
// script: the share sweeps call it at every step, and a shell with its
// readlink and setfattr cost them most of their time.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_acltool.h"

namespace {

// A file handed over by descriptor, as the path it names.
std::string Resolved(const std::string &word)
{
    if (word.rfind("/proc/self/fd/", 0) != 0) {
        return word;
    }
    char target[4096];
    ssize_t length = readlink(word.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : word;
}

int ExitStatus()
{
    FILE *file = fopen(kest::test::kAclToolExitFile, "re");
    if (file == nullptr) {
        return 0;
    }
    int status = 0;
    if (fscanf(file, "%d", &status) != 1) {
        status = 0;
    }
    fclose(file);
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> call = kest::test::StartStandIn(argc, argv);
    std::string line = call[0];
    for (size_t i = 1; i < call.size(); ++i) {
        line += " " + Resolved(call[i]);
    }
    std::ofstream(kest::test::kAclToolCallsFile, std::ios::app) << line << "\n";

    // As getfattr and setfattr would: through links, failures not reported.
    const std::string form = argc > 1 ? argv[1] : "";
    if (form == "-copy" && argc > 3) {
        char value[4096];
        ssize_t length = getxattr(argv[2], kest::test::kAclMarker, value, sizeof value);
        if (length >= 0) {
            setxattr(argv[3], kest::test::kAclMarker, value, static_cast<size_t>(length), 0);
        }
    } else if (form == "-set-eadir-acl" && argc > 2) {
        const std::string rules = kest::test::kAclEaDirRules;
        setxattr(argv[2], kest::test::kAclMarker, rules.data(), rules.size(), 0);
    }
    return ExitStatus();
}
