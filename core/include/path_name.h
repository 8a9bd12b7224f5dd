#ifndef KEST_CORE_PATH_NAME_H
#define KEST_CORE_PATH_NAME_H

// A name that comes from outside (a share, user, group, domain, interface,
// volume or event name, a name read from a settings file or a database) and
// becomes one component of a path. It is checked here, once, before any file
// work: whatever it holds, the path it is put into stays inside its folder.

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "qlib_defs.h"

namespace kest::core {

// The longest name a file system takes.
constexpr size_t kPathComponentMax = NAME_MAX;

// Why the bytes cannot be one component of a path, or null when they can:
// empty, "." or "..", a "/" or a NUL inside, longer than maxLength (never more
// than kPathComponentMax). Nothing else is refused: spaces, quotes, control
// characters, non-ASCII bytes and a leading "-" are the caller's to judge.
inline const char *PathComponentFault(std::string_view name, size_t maxLength)
{
    if (name.empty()) {
        return "empty";
    }
    if (name == "." || name == "..") {
        return "a folder itself";
    }
    if (name.size() > (maxLength < kPathComponentMax ? maxLength : kPathComponentMax)) {
        return "too long";
    }
    if (name.find('/') != std::string_view::npos) {
        return "holds a slash";
    }
    if (name.find('\0') != std::string_view::npos) {
        return "holds a NUL";
    }
    return nullptr;
}

inline bool IsPathComponent(std::string_view name, size_t maxLength = kPathComponentMax)
{
    return PathComponentFault(name, maxLength) == nullptr;
}

// Where a check is made: the error state and the log line name that line.
struct CheckSite {
    const char *file;
    int line;
};
#define KEST_CHECK_SITE (::kest::core::CheckSite{QLIB_SOURCE_FILE, __LINE__})

// The check callers make: true when the `length` bytes at `name` can be one
// component (PathComponentFault). Otherwise false, one log line at priority 3
// with the name and the reason, and the error state set at the site:
// QLIB_ERR_BAD_PARAMETER for a missing (null) or empty name, `invalidCode`
// (the caller's code for a bad name, or QLIB_ERR_BAD_PARAMETER) for any other.
bool CheckPathComponent(const char *name, size_t length, size_t maxLength, int invalidCode,
                        CheckSite site);

// A C string; null is a missing name.
inline bool CheckPathComponent(const char *name, size_t maxLength, int invalidCode, CheckSite site)
{
    return CheckPathComponent(name, name != nullptr ? strlen(name) : 0, maxLength, invalidCode,
                              site);
}

inline bool CheckPathComponent(std::string_view name, size_t maxLength, int invalidCode,
                               CheckSite site)
{
    return CheckPathComponent(name.data() != nullptr ? name.data() : "", name.size(), maxLength,
                              invalidCode, site);
}

// A name in a fixed field of N bytes: the text before its first NUL. A field
// that holds no NUL is refused, never read past its end.
template <size_t N>
inline bool CheckPathField(const char (&field)[N], size_t maxLength, int invalidCode,
                           CheckSite site)
{
    return CheckPathComponent(field, strnlen(field, N), maxLength < N ? maxLength : N - 1,
                              invalidCode, site);
}

}  // namespace kest::core

#endif
