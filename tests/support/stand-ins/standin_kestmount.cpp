/*
 * Writes the refused paths to a file and installs a shell script that consults it before handing
 * over to umount.
 */
#include "support/stand-ins/standin_kestmount.h"

#include "support/appliance/appliance.h"

namespace kest::test {

void InstallKestmountStandIn(const std::vector<std::string> &failFor)
{
    const std::string refused = "/.sandbox/kestmount.refused";
    std::string list;
    for (const std::string &path : failFor) {
        list += path + "\n";
    }
    WriteFile(refused, list);
    // grep compares whole lines literally, so refusing "/mnt/a" leaves "/mnt/a/b" alone. Other
    // forms of call exit 2.
    InstallStandIn("/usr/kest/bin/kestmount",
                   "[ \"$1\" = --remove ] && [ -n \"$2\" ] || exit 2\n"
                   "/bin/grep -qxF -- \"$2\" " +
                       refused +
                       " && exit 1\n"
                       "exec /bin/umount \"$2\"\n");
}

}  // namespace kest::test
