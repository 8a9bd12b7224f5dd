// Reaching a folder by its path from "/", one component at a time, following
// only the links that nobody but root could have put where they lie.

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "path_parts.h"
#include "tree_path.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kLinksMax = 40;

// The components of a path, "" and "." left out; ".." kept.
std::deque<std::string> PathComponents(const std::string &path)
{
    std::deque<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        at = end + 1;
    }
    return parts;
}

// The components below "/" that reach the path's folder.
bool Reach(const std::string &path, Folder *folder)
{
    if (path.empty() || path[0] != '/') {
        return tree::Refused(path, "", EINVAL, "open");
    }
    std::deque<std::string> todo = PathComponents(path);
    std::vector<std::string> done;
    Folder current;
    if (!current.OpenRoot("/")) {
        return false;
    }
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        if (part == "..") {
            // Reached again from "/": the folders on the way are looked at anew.
            if (!done.empty()) {
                done.pop_back();
            }
            todo.insert(todo.begin(), done.begin(), done.end());
            done.clear();
            if (!current.OpenRoot("/")) {
                return false;
            }
            continue;
        }
        // Looked at first: a component that is missing or no folder is an
        // answer, not a refusal, and is not logged.
        struct stat st;
        if (!current.StatChild(part.c_str(), &st)) {
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Folder next;
            if (!current.OpenFolderAs(part.c_str(), NodeIdOf(st), &next)) {
                return false;
            }
            current = std::move(next);
            done.push_back(part);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        // A folder closed to others today may have been open when a user
        // laid the link: the link must be root's own too.
        if (!HoldsTrustedLinks(current) || (st.st_uid != 0 && st.st_uid != geteuid())) {
            return tree::Refused(current.Path(), part.c_str(), ELOOP, "open");
        }
        std::string target;
        if (++links > kLinksMax) {
            return tree::Refused(current.Path(), part.c_str(), ELOOP, "open");
        }
        if (!current.ReadLink(part.c_str(), &target)) {
            return false;
        }
        std::deque<std::string> followed = PathComponents(target);
        todo.insert(todo.begin(), followed.begin(), followed.end());
        if (!target.empty() && target[0] == '/') {
            done.clear();
            if (!current.OpenRoot("/")) {
                return false;
            }
        }
    }
    *folder = std::move(current);
    return true;
}

// Most paths hold no link at all: the kernel reaches those in one call, and
// the walk by components is left for a link (or "..") on the way.
bool ReachQuickly(const std::string &path, Folder *folder)
{
    int fd = OpenNoLinks(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd >= 0) {
        return folder->Take(fd, path);
    }
    // A link at the last name may be told as no folder (O_DIRECTORY winning).
    if (errno != ELOOP && errno != EINVAL && errno != ENOTDIR) {
        return false;
    }
    return Reach(path, folder);
}

}  // namespace

bool HoldsTrustedLinks(const Folder &folder)
{
    const struct stat &st = folder.Stat();
    return (st.st_uid == 0 || st.st_uid == geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool OpenTreeFolder(const std::string &path, Folder *folder)
{
    return ReachQuickly(path, folder);
}

bool OpenTreeParent(const std::string &path, Folder *parent, std::string *name)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::string last = base::PathName(trimmed);
    if (!IsTreeName(last.c_str())) {
        return tree::Refused(path, "", ENAMETOOLONG, "open");
    }
    if (!ReachQuickly(base::PathFolder(trimmed), parent)) {
        return false;
    }
    *name = last;
    return true;
}

std::string HeldPath(const Folder &folder)
{
    return "/proc/self/fd/" + std::to_string(folder.Fd());
}

}  // namespace kest::core
