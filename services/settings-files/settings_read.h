#ifndef KEST_SERVICES_SETTINGS_READ_H
#define KEST_SERVICES_SETTINGS_READ_H

// Reading the settings files the service functions switch on.

#include <string>

namespace kest::services {

// The key's value as it fits into cbMax bytes: 1 found, 0 absent (value
// empty), -1 when the file cannot be read or the value does not fit (the
// reader's code is set).
int SettingRead(const char *file, const char *key, int cbMax, std::string *value);

// The decimal number a value begins with, as atoi reads it but held within
// the int range; 0 when it begins with none.
int NumberOf(const std::string &value);

// "yes" in any letter case.
bool IsYes(const std::string &value);

// Whether the system setting is "yes", read under the shared settings lock
// taken for up to `timeout` seconds: 1 or 0, or -1 when the lock could not be
// taken or released. A value that cannot be read is not "yes".
int SettingIsYesLocked(const char *key, int timeout, int cbMax);

}  // namespace kest::services

#endif
