/*
 * Mounts a backing file system for a described volume, marks it with the simulated type, and
 * composes the mount table text that shows it. MountSimulatedVolume changes the real mounts, while
 * MountLine and MountTableText only build strings from the same description, so binding the text
 * is left to the caller. The table is read at the moment of the call, so it has to be composed
 * again after later mounts.
 */
#include "support/storage/simulated_volume.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/appliance/appliance.h"
#include "plat_fs_sim.h"

namespace kest::test {

namespace {

// The kernel's escapes of a mount-table field.
std::string Escape(const std::string &field)
{
    std::string out;
    for (unsigned char c : field) {
        // strchr also finds the terminating NUL, hence the second test. A space becomes \040.
        if (strchr(" \t\n\\", c) != nullptr && c != '\0') {
            char octal[5];
            snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void MountSimulatedVolume(const SimulatedVolume &volume)
{
    if (volume.backing == "tmpfs") {
        MountVolume(volume.mountPoint, volume.bytes, volume.device);
    } else {
        MountImageVolume(volume.mountPoint, volume.bytes, volume.backing);
    }
    if (fssim::MarkVolume(volume.mountPoint, volume.type) != 0) {
        throw std::runtime_error("mark " + volume.mountPoint + " as " + volume.type + ": " +
                                 strerror(errno));
    }
}

std::string MountLine(const SimulatedVolume &volume)
{
    return Escape(volume.device) + " " + Escape(volume.mountPoint) + " " + volume.type + " " +
           volume.options + " 0 0";
}

std::string MountTableText(const std::vector<SimulatedVolume> &volumes)
{
    std::vector<std::string> lines;
    // The kernel's own table, also when a fixture text is bound over
    // /proc/self/mounts already.
    std::istringstream table(ReadFile("/proc/thread-self/mounts"));
    for (std::string line; std::getline(table, line);) {
        lines.push_back(line);
    }
    for (const SimulatedVolume &volume : volumes) {
        // The last mount at a point is the one its paths reach.
        size_t at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::istringstream fields(lines[i]);
            std::string device, mountPoint;
            fields >> device >> mountPoint;
            // Fields read from the table are still escaped, so the wanted mount point is escaped
            // as well.
            if (mountPoint == Escape(volume.mountPoint)) {
                at = i;
            }
        }
        // An appended line is searched for the next volume too, so of two volumes at one mount
        // point the later one's line stays.
        if (at == lines.size()) {
            lines.push_back(MountLine(volume));
        } else {
            lines[at] = MountLine(volume);
        }
    }
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

}  // namespace kest::test
