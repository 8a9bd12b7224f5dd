/*
 * Reads and writes the small state files through raw descriptors and serialises their users with a
 * lock file. The range functions loop until every byte has moved, and WriteAll builds on
 * WriteRange. Failure is reported through the return value with errno kept, so descriptors are
 * closed with errno saved around the close.
 */
#include "sim_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kest::simfiles {

namespace {

template <typename Bytes>
bool ReadInto(const std::string &path, Bytes &content)
{
    content.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    // The size is only a first guess; the loop reads until end of file. For 10 bytes, the first
    // read fills the buffer, it grows to 4106, the next read returns 0 and the content is cut back
    // to 10.
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        content.resize(static_cast<size_t>(st.st_size));
    }
    size_t done = 0;
    ssize_t got = 1;
    while (got > 0) {
        if (done == content.size()) {
            content.resize(content.size() + 4096);
        }
        got = read(fd, &content[0] + done, content.size() - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
        }
    }
    content.resize(done);
    int saved = errno;
    close(fd);
    errno = saved;
    return got == 0;
}

}  // namespace

std::string DirOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a/b" gives "/a"; "/a" gives "/" instead of an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadAll(const std::string &path, std::string &content)
{
    return ReadInto(path, content);
}

bool ReadAll(const std::string &path, std::vector<uint8_t> &content)
{
    return ReadInto(path, content);
}

bool ReadRange(int fd, void *data, size_t size, uint64_t at)
{
    for (size_t done = 0; done < size;) {
        ssize_t got = pread(fd, static_cast<char *>(data) + done, size - done,
                            static_cast<off_t>(at + done));
        if (got <= 0) {
            // pread reports the end of the file as 0 without setting errno, so the error is
            // supplied here.
            if (got == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WriteRange(int fd, const void *data, size_t size, uint64_t at)
{
    for (size_t done = 0; done < size;) {
        ssize_t put = pwrite(fd, static_cast<const char *>(data) + done, size - done,
                             static_cast<off_t>(at + done));
        if (put < 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool WriteAll(const std::string &path, const void *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The file is opened without O_TRUNC; cutting it after the write removes the tail of longer
    // old content.
    bool ok = WriteRange(fd, data, size, 0) && ftruncate(fd, static_cast<off_t>(size)) == 0;
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool WriteAll(const std::string &path, const std::string &content)
{
    return WriteAll(path, content.data(), content.size());
}

bool AppendLines(const std::string &path, const std::vector<std::string> &lines)
{
    if (lines.empty()) {
        return true;
    }
    std::string text;
    for (const auto &line : lines) {
        text += line + "\n";
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

int FolderLock::Take(const std::string &dir, bool create)
{
    // Only the last folder of the path is made, so its parent must exist. A folder already there
    // is fine.
    if (create && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return -1;
    }
    fd_ = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock waits while another holder has the lock. If it fails, the descriptor stays in fd_ for
    // the destructor to close.
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace kest::simfiles
