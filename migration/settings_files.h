#ifndef KEST_MIGRATION_SETTINGS_FILES_H
#define KEST_MIGRATION_SETTINGS_FILES_H

// The services' settings files that more than one step carries forward.

namespace kest::migration {

constexpr const char *kDdnsConf = "/etc/ddns.conf";
constexpr const char *kSmsConf = "/usr/kest/etc/kestsms.conf";

}  // namespace kest::migration

#endif
