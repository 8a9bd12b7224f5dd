#include "support/stand-ins/standin_acltool.h"

#include <string>
#include <vector>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kResolvedCalls = "/.sandbox/kestacltool.calls";

}  // namespace

std::vector<std::string> AclToolCalls()
{
    return Exists(kResolvedCalls) ? FileLines(kResolvedCalls) : std::vector<std::string>{};
}

void InstallAclToolStandIn(int exitStatus)
{
    std::string marker = kAclMarker;
    InstallStandIn("/usr/kest/bin/kestacltool",
                   std::string("line=\"$0\"\n"
                               "for a in \"$@\"; do\n"
                               "  case \"$a\" in /proc/self/fd/*) a=$(readlink \"$a\") ;; esac\n"
                               "  line=\"$line $a\"\n"
                               "done\n"
                               "printf '%s\\n' \"$line\" >> ") +
                       kResolvedCalls +
                       "\n"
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
