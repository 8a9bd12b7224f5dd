/*
 * Gives the OpenVPN client configurations a plugin entry that names the down-root plugin and the
 * ip-down script. The client folder is walked once and files are picked by name: "ovpn_*.conf"
 * gets the entry as a key and value, "client_o*" as a whole line. A folder that cannot be opened
 * or a file that cannot be changed is logged, and the result stays 0.
 */
#include <cstring>
#include <dirent.h>
#include <string>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "text_lines.h"

namespace {

constexpr const char *kClientFolder = "/usr/kest/etc/kestvpnclient/openvpn";
constexpr const char *kPlugin =
    "/lib/openvpn/openvpn-down-root.so /usr/kest/etc.defaults/kestvpnclient/scripts/ip-down";

bool EndsWith(const char *text, const char *suffix)
{
    size_t length = strlen(text);
    size_t tail = strlen(suffix);
    // The length test comes first, so the comparison never starts before the text when the suffix
    // is longer.
    return length >= tail && strcmp(text + length - tail, suffix) == 0;
}

}  // namespace

int UpdateOpenVpnClientConf(void)
{
    DIR *folder = opendir(kClientFolder);
    if (folder == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Fail to open folder (%s) (%m)", kClientFolder);
        return 0;
    }
    while (const dirent *entry = readdir(folder)) {
        // Folders, links and entries whose type the file system reports as unknown are passed
        // over.
        if (entry->d_type != DT_REG) {
            continue;
        }
        const std::string path = std::string(kClientFolder) + "/" + entry->d_name;
        if (kest::core::StartsWith(entry->d_name, "ovpn_") && EndsWith(entry->d_name, ".conf")) {
            if (QLIBCFileSetKeyValue(path.c_str(), "plugin", kPlugin, nullptr) < 0) {
                MIGRATION_LOG(LOG_ERR, "%s:%d Failed to Set key %s to file %s.", "plugin",
                              path.c_str());
            }
        } else if (kest::core::StartsWith(entry->d_name, "client_o")) {
            const std::string line = std::string("plugin ") + kPlugin;
            if (QLIBCFileSetLine(path.c_str(), "plugin", line.c_str(), 0) < 0) {
                MIGRATION_LOG(LOG_ERR, "%s:%d Failed to Set line to file %s.", path.c_str());
            }
        }
    }
    closedir(folder);
    return 0;
}
