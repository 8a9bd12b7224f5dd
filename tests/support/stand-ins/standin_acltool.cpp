#include "support/stand-ins/standin_acltool.h"

#include <string>

#include "support/appliance/appliance.h"

namespace kest::test {

void InstallAclToolStandIn(int exitStatus)
{
    std::string marker = kAclMarker;
    InstallStandIn("/usr/kest/bin/kestacltool",
                   "if [ \"$1\" = -copy ]; then\n"
                   "  value=$(/usr/bin/getfattr --only-values --absolute-names -n " +
                       marker +
                       " -- \"$2\" 2>/dev/null) &&\n"
                       "    /usr/bin/setfattr -n " +
                       marker +
                       " -v \"$value\" -- \"$3\"\n"
                       "elif [ \"$1\" = -set-eadir-acl ]; then\n"
                       "  /usr/bin/setfattr -n " +
                       marker + " -v " + kAclEaDirRules +
                       " -- \"$2\"\n"
                       "fi\n"
                       "exit " +
                       std::to_string(exitStatus) + "\n");
}

}  // namespace kest::test
