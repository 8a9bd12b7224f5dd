#ifndef KEST_SERVICES_PROCESS_PATTERN_H
#define KEST_SERVICES_PROCESS_PATTERN_H

// Patterns for the process helpers (QLIBCPs greps the ps lines with them).

#include <string>

namespace kest::services {

// A process whose program is `name`: the name as a whole word at the start
// of the command line or after a directory, so that "ftpd" finds neither
// sftpd nor S99ftpd.sh, and "sshd" not kestsshdutils.
inline std::string ProgramPattern(const char *name)
{
    return std::string("[ /]") + name + "\\>";
}

}  // namespace kest::services

#endif
