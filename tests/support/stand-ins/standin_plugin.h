#ifndef KEST_TESTS_STANDIN_PLUGIN_H
#define KEST_TESTS_STANDIN_PLUGIN_H

// Hook scripts of add-on packages (the plugin runner's /usr/libexec/<event>/)
// that record what they are run with. Inside the sandbox only.

#include <string>
#include <vector>

namespace kest::test {

// Installs /usr/libexec/<event>/<name>: it prints `version` for
// "--sdk-mod-ver" and records every other run as one line, "<name>
// <argument>" followed by " VAR=value" for each of `variables` in the order
// given (an unset one as "VAR=").
void InstallRecordingPlugin(const std::string &event, const std::string &name,
                            const std::vector<std::string> &variables,
                            const std::string &version = "1.0");

// The recorded runs, oldest first.
std::vector<std::string> PluginRuns();

// Where the runs are recorded, and where a hook finds its version and
// variables (kest-plugin-recorder, which every hook is a link to).
inline constexpr const char *kPluginRunLog = "/.sandbox/plugin.runs";
inline std::string PluginSettingsPath(const std::string &event, const std::string &name)
{
    return "/.sandbox/plugins/" + event + "/" + name;
}

}  // namespace kest::test

#endif
