// The marks of the file-system simulation: "<device> <type> <mount point>"
// lines in StateDir()/volumes, replaced whole by a rename so that a reader in
// another process sees the old marks or the new ones.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "plat_fs_sim.h"
#include "plat_statfs.h"

namespace kest::fssim {

namespace {

// Keeps a small text table that maps a file system's device number to a pretended type, and two
// files for the share-folder call: its answer and its record. MarkVolume reads the whole table,
// swaps one line and writes everything back through Replace, and MarkedMagic turns a device number
// into the magic of its marked type. Nothing is cached, so each query reads the file afresh and
// sees marks set by another process.
struct Mark {
    unsigned long long device = 0;
    std::string type;
    std::string mountPoint;
};

std::string VolumesFile()
{
    return StateDir() + "/volumes";
}

std::vector<Mark> ReadMarks()
{
    std::vector<Mark> marks;
    std::ifstream in(VolumesFile());
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Mark mark;
        if (fields >> mark.device >> mark.type) {
            // Drops the one space after the type, so that getline takes the rest of the line and a
            // mount point with spaces survives.
            fields.get();
            std::getline(fields, mark.mountPoint);
            marks.push_back(mark);
        }
    }
    return marks;
}

bool MakeStateDir()
{
    return mkdir(StateDir().c_str(), 0755) == 0 || errno == EEXIST;
}

// Replaces a state file by a rename of a complete new one.
bool Replace(const std::string &path, const std::string &content)
{
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close stands before ok in the condition so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        // unlink can change errno, and the caller needs the reason of the write or rename that
        // failed.
        int err = errno;
        unlink(temp.c_str());
        errno = err;
        return false;
    }
    return true;
}

}  // namespace

std::string StateDir()
{
    return "/dev/.fssim";
}

unsigned long MagicOfType(const std::string &type)
{
    static const struct {
        const char *type;
        unsigned long magic;
    } kKinds[] = {
        {"vfat", MSDOS_SUPER_MAGIC},      {"ntfs", NTFS_SB_MAGIC},
        {"fuseblk", FUSE_SUPER_MAGIC},    {"cifs", CIFS_SUPER_MAGIC},
        {"hfsplus", HFSPLUS_SUPER_MAGIC},
    };
    for (const auto &kind : kKinds) {
        if (type == kind.type) {
            return kind.magic;
        }
    }
    return 0;
}

int MarkVolume(const std::string &mountPoint, const std::string &type)
{
    struct stat st;
    if (MagicOfType(type) == 0) {
        errno = EINVAL;
        return -1;
    }
    if (stat(mountPoint.c_str(), &st) != 0 || !MakeStateDir()) {
        return -1;
    }
    std::string content;
    for (const Mark &mark : ReadMarks()) {
        // The earlier mark of this file system is left out, so the line added below is its only
        // one.
        if (mark.device != st.st_dev) {
            content += std::to_string(mark.device) + " " + mark.type + " " + mark.mountPoint + "\n";
        }
    }
    content += std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " + type + " " +
               mountPoint + "\n";
    return Replace(VolumesFile(), content) ? 0 : -1;
}

unsigned long MarkedMagic(unsigned long long device)
{
    // A missing marks file is a normal case here and may set errno, so the caller's value is put
    // back before returning.
    int err = errno;
    unsigned long magic = 0;
    for (const Mark &mark : ReadMarks()) {
        if (mark.device == device) {
            magic = MagicOfType(mark.type);
        }
    }
    errno = err;
    return magic;
}

int SetShareDirCallAnswer(int result)
{
    if (!MakeStateDir()) {
        return -1;
    }
    return Replace(StateDir() + "/sharedir.answer", std::to_string(result) + "\n") ? 0 : -1;
}

std::vector<std::string> ShareDirCalls()
{
    std::vector<std::string> calls;
    std::ifstream in(StateDir() + "/sharedir.calls");
    for (std::string line; std::getline(in, line);) {
        calls.push_back(line);
    }
    return calls;
}

}  // namespace kest::fssim
