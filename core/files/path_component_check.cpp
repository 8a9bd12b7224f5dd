#include "path_name.h"

#include <syslog.h>

#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// A name in the log is cut here: a hostile one may be of any length.
constexpr int kLoggedBytes = 64;

}  // namespace

bool kest::core::CheckPathComponent(const char *name, size_t length, size_t maxLength,
                                    int invalidCode, CheckSite site)
{
    if (name == nullptr) {
        QLIBCLog(LOG_ERR, "%s:%d name refused for a path: missing", site.file, site.line);
        QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, site.file, site.line);
        return false;
    }
    const char *fault = PathComponentFault(std::string_view(name, length), maxLength);
    if (fault == nullptr) {
        return true;
    }
    // "%.*s" ends at a NUL inside, so the log shows the name as C reads it.
    bool cut = length > static_cast<size_t>(kLoggedBytes);
    QLIBCLog(LOG_ERR, "%s:%d name [%.*s%s] (%zu bytes) refused for a path: %s", site.file,
             site.line, cut ? kLoggedBytes : static_cast<int>(length), name, cut ? "..." : "",
             length, fault);
    QLIBCErrSet(length == 0 ? QLIB_ERR_BAD_PARAMETER : invalidCode, site.file, site.line);
    return false;
}
