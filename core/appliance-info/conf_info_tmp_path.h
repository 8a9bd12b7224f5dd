#ifndef KEST_CORE_CONF_INFO_TMP_PATH_H
#define KEST_CORE_CONF_INFO_TMP_PATH_H

#include <cstddef>

namespace kest::core {

// Formats the /tmp file that publishes a setting ("/tmp/%s" or
// "/tmp/%s.tmp": one "%s") into 64 bytes. The key becomes a file name in
// /tmp, so a key that is no single path component or too long to fit
// (path_name.h, logged) is refused (QLIB_ERR_BAD_PARAMETER) rather than cut
// or let out of /tmp. True when formatted.
bool ConfInfoTmpPath(char (&path)[64], const char *format, const char *key);

}  // namespace kest::core

#endif
