// kest-share-tools: the share tools' stand-in (standin_share_tools.h). A
// program, not shell scripts: the share sweeps run these tools at every cut,
// and the shells with their sed, base64 and md5sum were most of the sweeps'
// time.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_share_tools.h"

namespace {

using kest::test::Exists;

// The toy wrapping names the password by this digest.
std::string Digest(const std::string &text)
{
    // Each byte is mixed in by an xor and a multiplication that wraps at 64 bits. The unsigned
    // char keeps bytes above 0x7f from being sign-extended. The result is 16 hex digits,
    // zero-padded, and the buffer has one more place for the terminator.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The passphrase is kept as hex: a toy, but one that survives any byte.
std::string Hex(const std::string &text)
{
    std::string out;
    char pair[3];
    for (unsigned char c : text) {
        snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

// Reverses Hex two digits at a time: "41" gives the byte 0x41. An odd digit at the end is dropped.
std::string Unhex(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// Each call takes the next line of standard input, so callers must read in the order the lines are
// sent. At the end of input it returns an empty string.
std::string InputLine()
{
    std::string line;
    std::getline(std::cin, line);
    return line;
}

// Takes the source from args[0], the target from args[1] and the options from args[3], hence the
// minimum of four. When the knob is set it returns before recording a passphrase.
int MountHelper(const std::vector<std::string> &args)
{
    if (Exists(kest::test::kMountFails) || args.size() < 4) {
        return 32;
    }
    const std::string &options = args[3];
    const std::string key = "passphrase_passwd_fd=";
    size_t at = options.find(key);
    std::string line;  // a line, empty where there was none to read
    if (at != std::string::npos) {
        std::string fd = options.substr(at + key.size());
        // Cuts the number at the first character that is not a digit: "7,rw" gives "7".
        fd = fd.substr(0, fd.find_first_not_of("0123456789"));
        std::ifstream passphrase("/proc/self/fd/" + fd);
        std::getline(passphrase, line);
        const std::string prefix = "passphrase_passwd=";
        if (line.rfind(prefix, 0) == 0) {
            line.erase(0, prefix.size());
        }
    }
    // Written before the mount and even when the line is empty, so the entries stay in step with
    // the calls that get this far.
    std::ofstream(kest::test::kPassphrases, std::ios::app) << line << "\n";
    return mount(args[0].c_str(), args[1].c_str(), nullptr, MS_BIND, nullptr) == 0 ? 0 : 32;
}

// Hands over to the real umount by execv, which returns only on failure; hence the 127. The -fk
// form passes on just its target and is the only one the failure knob affects. args lacks the
// program name, so args[i] is argv[i + 1].
int Umount(char **argv, const std::vector<std::string> &args)
{
    std::vector<char *> words = {const_cast<char *>(kest::test::kRealUmount.c_str())};
    if (!args.empty() && args[0] == "-fk") {
        if (Exists(kest::test::kUmountFails)) {
            return 1;
        }
        if (args.size() > 1) {
            words.push_back(argv[2]);
        }
    } else {
        for (size_t i = 0; i < args.size(); ++i) {
            words.push_back(argv[i + 1]);
        }
    }
    // execv finds the end of the arguments by this null.
    words.push_back(nullptr);
    execv(words[0], words.data());
    return 127;
}

// Reads the passphrase first and the wrapping password second. The file gets two lines, the
// password's digest and the passphrase in hex, which Unwrap and Rewrap expect.
int Wrap(const std::vector<std::string> &args)
{
    if (args.empty()) {
        return 1;
    }
    std::string pass = InputLine();
    std::string password = InputLine();
    std::ofstream(args[0], std::ios::trunc) << Digest(password) << "\n" << Hex(pass) << "\n";
    return 0;
}

int Unwrap(const std::vector<std::string> &args)
{
    if (args.empty()) {
        return 1;
    }
    std::string password = InputLine();
    std::vector<std::string> lines = kest::test::FileLines(args[0]);
    // The size is tested first, as lines[1] is read below. A wrong password exits 1 with nothing
    // printed.
    if (lines.size() < 2 || lines[0] != Digest(password)) {
        return 1;
    }
    std::cout << "Passphrase:\n" << Unhex(lines[1]) << "\n";
    return 0;
}

// Reads the old password, then the new one, and swaps only the digest line. The hex line does not
// depend on the password and is carried over as it is.
int Rewrap(const std::vector<std::string> &args)
{
    if (args.empty()) {
        return 1;
    }
    std::string old = InputLine();
    std::string password = InputLine();
    std::vector<std::string> lines = kest::test::FileLines(args[0]);
    if (lines.empty() || lines[0] != Digest(old)) {
        return 1;
    }
    lines[0] = Digest(password);
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    // Written beside with the file's mode and owner, and renamed over, as
    // sed -i does.
    struct stat st;
    if (stat(args[0].c_str(), &st) != 0) {
        return 1;
    }
    const std::string beside = args[0] + ".rewrap";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the rename puts it in place.
    std::ofstream(beside, std::ios::trunc) << text;
    if (chmod(beside.c_str(), st.st_mode & 07777) != 0 ||
        chown(beside.c_str(), st.st_uid, st.st_gid) != 0 ||
        rename(beside.c_str(), args[0].c_str()) != 0) {
        return 1;
    }
    return Exists(kest::test::kRewrapFails) ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> call = kest::test::StartStandIn(argc, argv);
    const std::vector<std::string> args(call.begin() + 1, call.end());
    // argv[0] holds the name of the link the caller started, which selects the tool; the program
    // file itself is the same for all of them.
    const std::string tool = kest::base::PathName(argv[0]);
    if (tool == "mount.ecryptfs") {
        return MountHelper(args);
    }
    if (tool == "umount") {
        return Umount(argv, args);
    }
    if (tool == "ecryptfs-wrap-passphrase") {
        return Wrap(args);
    }
    if (tool == "ecryptfs-unwrap-passphrase") {
        return Unwrap(args);
    }
    if (tool == "ecryptfs-rewrap-passphrase") {
        return Rewrap(args);
    }
    if (tool.rfind("s2s_", 0) == 0) {
        return Exists(kest::test::kS2SFails) ? 3 : 0;
    }
    return 0;  // keyctl and the notifiers
}
