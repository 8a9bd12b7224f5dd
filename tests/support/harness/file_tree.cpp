/*
 * Reads a folder into a map from path to entry and reports how two such maps differ. ReadFileTree
 * and ReadTreeChanges share the recursive ReadInto and differ in what it stores as content: the
 * real bytes, or a summary from ChangeOf. CompareFileTrees works on the maps alone, so both sides
 * should come from the same kind of reading. Failures to list, stat or read an entry throw, so a
 * tree that is returned has no silent gaps beyond what skip left out.
 */
#include "support/harness/file_tree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kest::test {

namespace {

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What stands for an entry's content when only its changes are read: what
// any change of it changes. A folder changes by its entries.
std::string ChangeOf(const struct stat &st)
{
    std::string text = "inode " + std::to_string(st.st_ino);
    // A file's text reads like "inode 12, 5 bytes, changed 100.7". A folder keeps only its inode,
    // since its size and change time move whenever an entry is added or removed, which the map
    // shows already.
    if (!S_ISDIR(st.st_mode)) {
        text += ", " + std::to_string(st.st_size) + " bytes, changed " +
                std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    }
    return text;
}

// dir is the real place on disk and key the name it gets in the map; both grow by the same entry
// name on the way down.
void ReadInto(const std::string &dir, const std::string &key, FileTree &tree,
              const std::function<bool(const std::string &)> &skip, bool changesOnly)
{
    DIR *stream = opendir(dir.c_str());
    if (stream == nullptr) {
        throw std::runtime_error("cannot list " + dir + ": " + strerror(errno));
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(stream)) {
        // Following "." or ".." would make the recursion endless.
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    // The names are collected and the stream closed before going deeper, so only one folder is
    // open at a time however deep the tree is.
    closedir(stream);
    for (const std::string &name : names) {
        // For the root folder the prefix is empty, giving "/etc" instead of "//etc".
        const std::string path = (dir == "/" ? "" : dir) + "/" + name;
        const std::string entryKey = key + "/" + name;
        // skip sees the key, not the path on disk. It is asked before the entry is touched, so a
        // skipped entry may be unreadable or vanish.
        if (skip && skip(entryKey)) {
            continue;
        }
        struct stat st;
        // lstat describes a link itself, so a link to a folder is stored as a link and never
        // descended into.
        if (lstat(path.c_str(), &st) != 0) {
            throw std::runtime_error("cannot stat " + path + ": " + strerror(errno));
        }
        TreeEntry entry;
        entry.mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            entry.kind = TreeEntry::kFile;
            entry.content = changesOnly ? ChangeOf(st) : ReadBytes(path);
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = TreeEntry::kDirectory;
            entry.content = changesOnly ? ChangeOf(st) : "";
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = TreeEntry::kLink;
            entry.mode = 0;
            // readlink adds no terminator, so the content is taken by the returned length.
            std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
            ssize_t length = readlink(path.c_str(), target.data(), target.size());
            if (length < 0) {
                throw std::runtime_error("cannot read link " + path);
            }
            entry.content.assign(target.data(), static_cast<size_t>(length));
            if (changesOnly) {
                entry.content += " (" + ChangeOf(st) + ")";
            }
        } else if (changesOnly) {
            // In a full reading, a special file keeps empty content and is compared by kind and
            // mode only.
            entry.content = ChangeOf(st);
        }
        tree[entryKey] = entry;
        if (entry.kind == TreeEntry::kDirectory) {
            ReadInto(path, entryKey, tree, skip, changesOnly);
        }
    }
}

const char *KindName(TreeEntry::Kind kind)
{
    switch (kind) {
    case TreeEntry::kFile:
        return "file";
    case TreeEntry::kDirectory:
        return "folder";
    case TreeEntry::kLink:
        return "link";
    case TreeEntry::kOther:
        break;
    }
    return "special file";
}

std::string Octal(unsigned mode)
{
    std::ostringstream text;
    // The leading 0 is fixed text: mode 0755 shows as "0755" and mode 0 as "00".
    text << "0" << std::oct << mode;
    return text.str();
}

bool Printable(const std::string &text)
{
    for (char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
        // control characters. As it is they pass, so UTF-8 text is shown.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            return false;
        }
    }
    // Longer texts are described by size even when they are readable.
    return text.size() <= 4096;
}

// An entry as a difference line names it: a short text is shown whole.
std::string Describe(const TreeEntry &entry)
{
    std::string text = std::string(KindName(entry.kind)) + " " + Octal(entry.mode);
    if (entry.kind == TreeEntry::kLink) {
        return text + " to " + entry.content;
    }
    if (entry.kind == TreeEntry::kFile && Printable(entry.content)) {
        return text + "\n" + entry.content + "---";
    }
    return entry.kind == TreeEntry::kFile
               ? text + ", " + std::to_string(entry.content.size()) + " bytes"
               : text;
}

// Short texts are shown whole; anything else by its size and first change.
std::string ShowContents(const std::string &expected, const std::string &actual)
{
    if (Printable(expected) && Printable(actual)) {
        return "\n--- expected\n" + expected + "\n--- actual\n" + actual + "\n---";
    }
    // Offsets count from 0. When one content is the start of the other, the difference is at the
    // shorter one's end: "ab" against "abc" gives 2.
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    return ": " + std::to_string(expected.size()) + " bytes expected, " +
           std::to_string(actual.size()) + " found, first difference at byte " + std::to_string(at);
}

}  // namespace

FileTree ReadFileTree(const std::string &root, const std::string &as,
                      const std::function<bool(const std::string &path)> &skip)
{
    FileTree tree;
    // With root "/tmp/a", the file /tmp/a/etc/x is keyed "/tmp/a/etc/x" by default and "/etc/x"
    // when as is "/".
    std::string key = as.empty() ? (root == "/" ? "" : root) : (as == "/" ? "" : as);
    ReadInto(root, key, tree, skip, false);
    return tree;
}

FileTree ReadTreeChanges(const std::string &root,
                         const std::function<bool(const std::string &path)> &skip)
{
    FileTree tree;
    ReadInto(root, root == "/" ? "" : root, tree, skip, true);
    return tree;
}

std::vector<std::string> CompareFileTrees(const FileTree &expected, const FileTree &actual)
{
    std::vector<std::string> differences;
    for (const auto &[path, want] : expected) {
        auto found = actual.find(path);
        if (found == actual.end()) {
            differences.push_back(path + ": missing " + Describe(want));
            continue;
        }
        const TreeEntry &have = found->second;
        if (have.kind != want.kind) {
            differences.push_back(path + ": a " + KindName(have.kind) + " where a " +
                                  KindName(want.kind) + " should be");
            // Mode and content mean different things for different kinds, so a wrong kind is the
            // only difference told for this path.
            continue;
        }
        if (have.mode != want.mode) {
            differences.push_back(path + ": mode " + Octal(have.mode) + ", expected " +
                                  Octal(want.mode));
        }
        // Mode and content are checked separately, so one entry can add two lines.
        if (have.content != want.content) {
            differences.push_back(
                path + (want.kind == TreeEntry::kLink
                            ? ": links to " + have.content + ", expected " + want.content
                            : ": content differs" + ShowContents(want.content, have.content)));
        }
    }
    // The first pass cannot see paths that only the actual tree has; they come after the other
    // differences, again in path order.
    for (const auto &[path, have] : actual) {
        if (expected.count(path) == 0) {
            differences.push_back(path + ": unexpected " + Describe(have));
        }
    }
    return differences;
}

}  // namespace kest::test
