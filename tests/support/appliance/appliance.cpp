// The appliance builders of appliance.h.

#include "support/appliance/appliance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "path_parts.h"

namespace kest::test {

namespace {

constexpr const char *kCallLog = "/.sandbox/calls";

// Throws instead of returning a result, so a helper that calls it first stops before it touches
// the host. WriteSettings, SetKernelSwitch and InstallStandIn reach it through WriteFile.
void RequireSandbox()
{
    if (!InSandbox()) {
        throw std::runtime_error("appliance paths are written only inside kest-sandbox");
    }
}

}  // namespace

bool InSandbox()
{
    return access("/.kestsandbox", F_OK) == 0;
}

bool HostBound(const std::string &path)
{
    // Written once by the sandbox before the test starts.
    static const std::vector<std::string> binds = FileLines("/.sandbox/binds");
    for (const std::string &bind : binds) {
        // The added slash keeps the match to whole path components: a bind of "/src" covers
        // "/src/a" but not "/srcs". Without the empty check, a blank line would become the prefix
        // "/" and match every absolute path.
        if (!bind.empty() && (path == bind || path.rfind(bind + "/", 0) == 0)) {
            return true;
        }
    }
    return false;
}

void WriteFile(const std::string &path, const std::string &content, unsigned mode)
{
    RequireSandbox();
    sandbox::MakeDirs(base::PathFolder(path));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("create " + path + ": " + strerror(errno));
    }
    // A full volume shows as a short write without errno: say so.
    size_t done = 0;
    // write() may take fewer bytes than asked for, so each round goes on from `done`. A failure
    // throws and leaves the partly written file in place.
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            // The error is picked before close(), which may change errno.
            int error = n == 0 ? ENOSPC : errno;
            close(fd);
            throw std::runtime_error("write " + path + ": " + strerror(error));
        }
        done += static_cast<size_t>(n);
    }
    // open() applies the mode only to a file it creates, and reduces it by the umask. fchmod()
    // gives exactly these bits, also to a file that was already there.
    bool ok = fchmod(fd, mode) == 0;
    close(fd);
    if (!ok) {
        throw std::runtime_error("chmod " + path + ": " + strerror(errno));
    }
}

std::string ReadFile(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot read " + path);
    }
    // Read in place at the file's size: the tests read whole images and
    // archives, which a stream would copy several times over.
    struct stat st;
    // The size is only a first guess: files under /proc report 0, and anything but a regular file
    // starts from 0 too.
    size_t expected =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
    // The spare byte leaves room for the read that reports the end. A 10-byte file gets 11 bytes:
    // one read takes 10, the next asks for 1 and gets 0, with no growth. It also keeps the buffer
    // from starting at 0, which doubling could never enlarge.
    std::string content(expected + 1, '\0');
    size_t done = 0;
    for (;;) {
        // A full buffer must grow first, since a read of zero bytes returns 0 and would pass for
        // the end of the file.
        if (done == content.size()) {
            content.resize(content.size() * 2);
        }
        ssize_t got = read(fd, &content[done], content.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // As a stream would, an error ends the content (a folder reads as "").
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    // Cuts off the unused NUL bytes behind the last byte read.
    content.resize(done);
    return content;
}

bool Exists(const std::string &path)
{
    struct stat st;
    // lstat() does not follow links, so a symbolic link whose target is gone still exists here.
    return lstat(path.c_str(), &st) == 0;
}

namespace {

std::vector<std::string> StreamLines(std::istream &in)
{
    std::vector<std::string> lines;
    // "a\n\nb" gives "a", "" and "b": empty lines are kept, and a last line without its line end
    // counts. A final line end adds no extra line.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::vector<std::string> FileLines(const std::string &path)
{
    std::ifstream in(path);
    return StreamLines(in);
}

std::vector<std::string> TextLines(const std::string &text)
{
    std::istringstream in(text);
    return StreamLines(in);
}

void WriteSettings(const std::string &path,
                   const std::vector<std::pair<std::string, std::string>> &pairs)
{
    std::string content;
    for (const auto &[key, value] : pairs) {
        // Nothing is escaped. SettingValue takes off only the outer quotes, so a double quote
        // inside the value comes back unchanged.
        content += key + "=\"" + value + "\"\n";
    }
    WriteFile(path, content);
}

std::string SettingValue(const std::string &path, const std::string &key)
{
    // Text made only of blanks has no first character to keep and becomes "".
    auto trim = [](const std::string &text) {
        size_t first = text.find_first_not_of(" \t\r");
        size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    for (const std::string &line : FileLines(path)) {
        // The first equals sign splits the line, so a="b=c" has the key a and the value b=c.
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == ';' || equals == std::string::npos ||
            trim(line.substr(0, equals)) != key) {
            continue;
        }
        std::string value = trim(line.substr(equals + 1));
        // Blanks inside the quotes stay, because trimming came before. The length check keeps a
        // lone quote from counting as both ends, and front() and back() from running on an empty
        // value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return "(absent)";
}

void SetKernelSwitch(const std::string &name, const std::string &value)
{
    WriteFile("/proc/sys/kernel/" + name, value + "\n");
}

void MountVolume(const std::string &path, uint64_t bytes, const std::string &device)
{
    RequireSandbox();
    sandbox::MountTmpfs(path, bytes, device);
}

void MountImageVolume(const std::string &path, uint64_t bytes, const std::string &fstype,
                      const std::string &device, const std::vector<std::string> &mkfsOptions)
{
    RequireSandbox();
    // Each call in this process gets an image of its own, so a new volume does not overwrite the
    // file behind one still mounted.
    static int images = 0;
    std::string image = "/.sandbox/test-volume" + std::to_string(images++) + ".img";
    sandbox::MakeFilesystemImage(image, bytes, fstype, mkfsOptions);
    // The mount keeps the loop device: it detaches itself once unmounted.
    sandbox::LoopDevice loop(image, device);
    sandbox::MakeDirs(path);
    if (mount(loop.Node().c_str(), path.c_str(), fstype.c_str(), 0, nullptr) != 0) {
        throw std::runtime_error("mount " + loop.Node() + " at " + path + ": " + strerror(errno));
    }
}

void RemountVolume(const std::string &path, bool readOnly)
{
    RequireSandbox();
    // With MS_BIND the remount changes the flags of this mount point only, not of the file system
    // below it. Leaving MS_RDONLY out makes it writable again.
    unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
    if (mount(nullptr, path.c_str(), nullptr, flags, nullptr) != 0) {
        throw std::runtime_error("remount " + path + ": " + strerror(errno));
    }
}

void InstallStandIn(const std::string &path, const std::string &body)
{
    std::string script =
        "#!/bin/sh\n"
        "echo \"$0 $*\" >> " +
        std::string(kCallLog) + "\n" + body;
    // With an empty body the script already ends in the newline after the log path, so none is
    // added.
    if (script.back() != '\n') {
        script += '\n';
    }
    WriteFile(path, script, 0755);
}

void RecordStandInCall(const std::vector<std::string> &argv)
{
    // The path it runs as, as a script's $0 gives it: the one it was called
    // by, or the first on PATH for a bare name.
    std::string line;
    if (!argv.empty() && argv[0].find('/') != std::string::npos) {
        line = argv[0];
    } else if (!argv.empty()) {
        std::istringstream dirs(getenv("PATH") != nullptr ? getenv("PATH") : "");
        // The first directory with an executable of that name wins: for PATH=/a:/b and a tool
        // found only in /b, the line starts with /b/tool. Empty entries are skipped.
        for (std::string dir; line.empty() && std::getline(dirs, dir, ':');) {
            if (!dir.empty() && access((dir + "/" + argv[0]).c_str(), X_OK) == 0) {
                line = dir + "/" + argv[0];
            }
        }
    }
    // Reached for an empty argv or a name not found on PATH. readlink() adds no terminating NUL,
    // so the string is built from the returned length; argv[0] is the last resort.
    if (line.empty()) {
        char self[4096];
        ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        line = length > 0 ? std::string(self, static_cast<size_t>(length))
                          : (argv.empty() ? std::string() : argv[0]);
    }
    for (size_t i = 1; i < argv.size(); ++i) {
        line += " " + argv[i];
    }
    // Append mode keeps the earlier calls. The temporary stream closes at the end of the
    // statement, so the line is in the log before the program goes on.
    std::ofstream(kCallLog, std::ios::app) << line << "\n";
}

std::vector<std::string> StartStandIn(int argc, char **argv)
{
    if (!InSandbox()) {
        fprintf(stderr, "%s: a stand-in of the appliance sandbox only\n", argv[0]);
        exit(126);
    }
    std::vector<std::string> call(argv, argv + argc);
    RecordStandInCall(call);
    return call;
}

std::vector<std::string> StandInCalls()
{
    return FileLines(kCallLog);
}

}  // namespace kest::test
