/*
 * Replaces what a /proc entry shows by mounting an ordinary file over it, and composes a changed
 * /proc/devices text that can be used as such content.
 */
#include "support/devices/proc_bind.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>

#include "support/appliance/appliance.h"

namespace kest::test {

void BindProcFile(const std::string &entry, const std::string &content)
{
    // The entry must stay a relative path below /proc, as it is joined to that prefix for the
    // mount.
    if (entry.empty() || entry.find("..") != std::string::npos || entry[0] == '/') {
        throw std::runtime_error("bad /proc entry " + entry);
    }
    std::string name = entry;
    for (char &c : name) {
        // Slashes become underscores so that a nested entry needs no subfolder: "a/b" is kept in
        // the file "a_b".
        c = c == '/' ? '_' : c;
    }
    std::string file = "/.sandbox/proc/" + name;
    // The old bind stays over the entry: writing the file it shows changes
    // what the entry shows.
    bool bound = Exists(file);
    WriteFile(file, content);
    std::string target = "/proc/" + entry;
    if (!bound && mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        throw std::runtime_error("bind " + file + " over " + target + ": " + strerror(errno));
    }
}

std::string ProcDevicesWithBlockMajor(unsigned major, const std::string &name)
{
    std::ifstream in("/proc/devices");
    std::ostringstream out;
    bool block = false;
    bool added = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Block devices:") {
            block = true;
        } else if (block && !added) {
            std::istringstream words(line);
            unsigned listed = 0;
            // The new line goes before the first larger block major, so 252 lands ahead of 253.
            // Lines without a leading number fail the extraction and are just copied.
            if (words >> listed && listed > major) {
                // Pads the major to three columns, as the kernel does: "  9", " 65", "252".
                out << (major < 100 ? (major < 10 ? "  " : " ") : "") << major << " " << name
                    << "\n";
                added = true;
            }
        }
        out << line << "\n";
    }
    // No listed block major was larger, so the line goes at the end.
    if (!added) {
        out << major << " " << name << "\n";
    }
    return out.str();
}

}  // namespace kest::test
