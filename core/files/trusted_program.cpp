// Judging a program that root starts by a fixed name in a folder others can
// write: followed one name at a time through descriptors, never by the
// kernel, so that what is judged is what the name leads to.

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_trust.h"
#include "path_parts.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

int OpenPath(int at, const char *name)
{
    return openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Only root can add, take or swap its names.
bool ClosedFolder(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && OwnedByUs(st) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nobody else can take or swap root's names in it: closed, or sticky.
bool KeepsRootsNames(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && OwnedByUs(st) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// What the link the descriptor holds points at, read from that very link.
bool LinkTarget(int fd, std::string *target)
{
    std::vector<char> text(PATH_MAX);
    ssize_t length = readlinkat(fd, "", text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) >= text.size()) {
        return false;
    }
    target->assign(text.data(), static_cast<size_t>(length));
    return true;
}

// The names of a path put in front of those still to follow (the last of
// `names` is the next one).
void PutInFront(const std::string &path, std::vector<std::string> *names)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    names->insert(names->end(), parts.rbegin(), parts.rend());
}

// Follows `target` from `folder` (where a relative one starts): every folder
// it passes through closed to others, every link root's, the end a trusted
// file.
bool LeadsToTrustedFile(base::UniqueFd folder, const std::string &target)
{
    std::vector<std::string> names;
    PutInFront(target, &names);
    if (target[0] == '/') {
        folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    for (int links = 1; !names.empty();) {
        const std::string name = names.back();
        names.pop_back();
        if (!folder.Valid() || !ClosedFolder(folder.Get())) {
            return false;
        }
        base::UniqueFd next(OpenPath(folder.Get(), name.c_str()));
        struct stat st;
        if (!next.Valid() || fstat(next.Get(), &st) != 0) {
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string more;
            if (!OwnedByUs(st) || ++links > kMaxLinks || !LinkTarget(next.Get(), &more)) {
                return false;
            }
            PutInFront(more, &names);
            if (more[0] == '/') {
                folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            continue;
        }
        if (names.empty()) {
            return TrustedFile(st);
        }
        folder = std::move(next);  // judged as a folder before its next name is looked up
    }
    return false;
}

}  // namespace

bool TrustedProgramAt(const char *path)
{
    const std::string name = base::PathName(path);
    base::UniqueFd folder(open(base::PathFolder(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (name.empty() || !folder.Valid() || !KeepsRootsNames(folder.Get())) {
        return false;
    }
    base::UniqueFd at(OpenPath(folder.Get(), name.c_str()));
    struct stat st;
    if (!at.Valid() || fstat(at.Get(), &st) != 0) {
        return false;
    }
    if (!S_ISLNK(st.st_mode)) {
        return TrustedFile(st);
    }
    std::string target;
    if (!OwnedByUs(st) || !LinkTarget(at.Get(), &target)) {
        return false;
    }
    return LeadsToTrustedFile(std::move(folder), target);
}

}  // namespace kest::core
