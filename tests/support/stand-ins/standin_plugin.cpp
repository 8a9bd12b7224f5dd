#include "support/stand-ins/standin_plugin.h"

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

constexpr const char *kRunLog = "/.sandbox/plugin.runs";

}  // namespace

void InstallRecordingPlugin(const std::string &event, const std::string &name,
                            const std::vector<std::string> &variables, const std::string &version)
{
    std::string line = name + " $1";
    for (const std::string &variable : variables) {
        line += " " + variable + "=${" + variable + "}";
    }
    WriteFile("/usr/libexec/" + event + "/" + name,
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then\n"
              "    echo '" +
                  version +
                  "'\n"
                  "    exit 0\n"
                  "fi\n"
                  "echo \"" +
                  line + "\" >> " + kRunLog + "\n",
              0755);
}

std::vector<std::string> PluginRuns()
{
    return FileLines(kRunLog);
}

}  // namespace kest::test
