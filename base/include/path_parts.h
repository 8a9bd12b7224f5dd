#ifndef KEST_BASE_PATH_PARTS_H
#define KEST_BASE_PATH_PARTS_H

// A path cut at its last "/", and a name put into a folder. Nothing is made
// canonical: "a/" is the folder "a" and the name "", "//x" the folder "/"
// and the name "x", and what the cut leaves names to the kernel what the
// path did.

#include <string>
#include <string_view>

namespace kest::base {

// The folder that holds the path's last component: the path before its
// last "/", "/" when that is its first character, "." when it has none.
inline std::string PathFolder(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

// The last component: what follows the last "/", the whole path without
// one, "" when the path ends in one.
inline std::string PathName(std::string_view path)
{
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What comes before the last component: the path up to and including its
// last "/", "" without one; PathUpToName(p) + PathName(p) is p.
inline std::string PathUpToName(std::string_view path)
{
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view()
                                                       : path.substr(0, slash + 1));
}

// `name` inside `folder`: one "/" between them, none added after a folder
// that ends in one ("/" and "x" give "/x"); an empty folder gives `name`.
inline std::string PathJoin(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

}  // namespace kest::base

#endif
