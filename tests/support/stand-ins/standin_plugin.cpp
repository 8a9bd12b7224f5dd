/*
 * Sets up hooks that are links to one shared recorder program, which tells them apart by the path
 * it is run as and finds each one's settings in a file written here.
 */
#include "support/stand-ins/standin_plugin.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "path_parts.h"
#include "support/appliance/appliance.h"

namespace kest::test {

void InstallRecordingPlugin(const std::string &event, const std::string &name,
                            const std::vector<std::string> &variables, const std::string &version)
{
    // The first line is the version and the rest are variable names, an order the recorder relies
    // on.
    std::string settings = version + "\n";
    for (const std::string &variable : variables) {
        settings += variable + "\n";
    }
    WriteFile(PluginSettingsPath(event, name), settings);
    // One copy of the recorder, and each hook a link to it.
    const std::string recorder = "/.sandbox/kest-plugin-recorder";
    if (!Exists(recorder)) {
        WriteFile(recorder, ReadFile(KEST_BIN_DIR "/kest-plugin-recorder"), 0755);
    }
    const std::string hook = "/usr/libexec/" + event + "/" + name;
    sandbox::MakeDirs(base::PathFolder(hook));
    // symlink fails on an existing path, so an earlier hook goes first.
    unlink(hook.c_str());
    if (symlink(recorder.c_str(), hook.c_str()) != 0) {
        throw std::runtime_error("link " + hook + ": " + strerror(errno));
    }
}

std::vector<std::string> PluginRuns()
{
    return FileLines(kPluginRunLog);
}

}  // namespace kest::test
