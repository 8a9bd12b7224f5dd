// kest-plugin-recorder: the recording hook of standin_plugin.h. A program,
// not a script: every share change runs its hooks twice, and the shells were
// a tenth of the share sweeps' time.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_plugin.h"

int main(int argc, char **argv)
{
    if (!kest::test::InSandbox()) {
        fprintf(stderr, "%s: a stand-in of the appliance sandbox only\n", argv[0]);
        return 126;
    }
    // Run as /usr/libexec/<event>/<name>.
    const std::string hook = argv[0];
    const std::string name = kest::base::PathName(hook);
    const std::string event = kest::base::PathName(kest::base::PathFolder(hook));
    std::vector<std::string> settings =
        kest::test::FileLines(kest::test::PluginSettingsPath(event, name));
    const std::string argument = argc > 1 ? argv[1] : "";
    if (argument == "--sdk-mod-ver") {
        printf("%s\n", settings.empty() ? "" : settings[0].c_str());
        return 0;
    }
    std::string line = name + " " + argument;
    for (size_t i = 1; i < settings.size(); ++i) {
        const char *value = getenv(settings[i].c_str());
        line += " " + settings[i] + "=" + (value != nullptr ? value : "");
    }
    std::ofstream(kest::test::kPluginRunLog, std::ios::app) << line << "\n";
    return 0;
}
