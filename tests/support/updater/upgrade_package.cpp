// Building the upgrade packages of upgrade_package.h.

#include "support/updater/upgrade_package.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/updater/cksum_list_writer.h"
#include "sandbox/run_program.h"

namespace kest::test {

namespace {

// One fixed folder for all archives, so two cannot be built at the same time.
constexpr const char *kScratch = "/tmp/kest-package-build";
constexpr uint64_t kLargestFile = 8 << 20;

// Reads errno, so it has to follow the failing call with nothing in between that could change it.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

// Rounds up, so a partly filled kilobyte counts in full: 1024 bytes give 1, 1025 give 2, and 0
// stays 0.
int64_t Kilobytes(uint64_t bytes)
{
    return static_cast<int64_t>((bytes + 1023) / 1024);
}

void Run(const std::vector<std::string> &argv, const std::string &stdoutPath = "")
{
    if (sandbox::RunProgram(argv, stdoutPath) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
}

uint64_t FileSize(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        Fail("stat " + path);
    }
    return static_cast<uint64_t>(st.st_size);
}

// Adds up file lengths, not disk blocks, and goes down into subfolders, whose own entries add
// nothing. With lstat a symbolic link counts as its own length and is not followed, so the walk
// cannot leave the tree or loop.
uint64_t TreeBytes(const std::string &dir)
{
    uint64_t total = 0;
    std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(dir.c_str()), closedir);
    if (!listing) {
        Fail("opendir " + dir);
    }
    while (const dirent *entry = readdir(listing.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st;
        std::string path = dir + "/" + name;
        if (lstat(path.c_str(), &st) != 0) {
            Fail("lstat " + path);
        }
        total += S_ISDIR(st.st_mode) ? TreeBytes(path) : static_cast<uint64_t>(st.st_size);
    }
    return total;
}

// The tar of a generated tree, compressed by `compress` into archive; the
// tar's size in KB.
template <typename Compress>
int64_t Archive(const std::string &archive, uint64_t bytes, uint32_t seed, Compress compress)
{
    const std::string tree = std::string(kScratch) + "/tree";
    const std::string tar = std::string(kScratch) + "/archive.tar";
    // Leftovers of a run that threw halfway would otherwise be packed along with the new tree.
    Run({"/bin/rm", "-rf", kScratch});
    WriteFileTree(tree, bytes, seed);
    // Taken from the tar before compression, because VERSION states unpacked sizes. The headers
    // and padding of tar make it larger than the bytes asked for.
    int64_t kb = Kilobytes(PackTree(tree, tar));
    compress(tar, archive);
    Run({"/bin/rm", "-rf", kScratch});
    return kb;
}

}  // namespace

std::string SystemLikeBytes(size_t size, uint32_t seed)
{
    // Words of configuration and program text, with a stretch of noise now
    // and then as machine code and tables bring.
    static const char *const kWords[] = {
        "if",   "then",  "else",    "fi",      "return", "static",  "const",  "char",
        "int",  "void",  "struct",  "volume",  "share",  "user",    "group",  "disk",
        "/usr", "/etc",  "/lib",    "/bin",    "=",      "\"yes\"", "\"no\"", "0x00",
        "0xff", "local", "network", "service", "start",  "stop",    "config", "path",
        "\n",   "\n",    "\t",      "    ",    "(",      ")",       "{",      "}",
    };
    constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
    std::string bytes;
    bytes.reserve(size);
    // Xorshift never leaves a state of zero. The seed reaches no higher than bit 48 and the
    // constant has bits set above that, so no seed can cancel it out. The same seed gives the same
    // bytes again.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ (uint64_t{seed} << 17 | seed);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    while (bytes.size() < size) {
        uint64_t r = next();
        // About one draw in 61 brings 24 noise bytes; the others bring a word, chosen by the bits
        // from 8 up, while the lowest two bits put a blank after three words in four. Every append
        // is cut to the room left, so the result has exactly `size` bytes.
        if (r % 61 == 0) {
            for (int i = 0; i < 24 && bytes.size() < size; ++i) {
                bytes.push_back(static_cast<char>(next() >> 32));
            }
        } else {
            const char *word = kWords[(r >> 8) % kWordCount];
            bytes.append(word, std::min(strlen(word), size - bytes.size()));
            if (bytes.size() < size && (r & 3) != 0) {
                bytes.push_back(' ');
            }
        }
    }
    return bytes;
}

void WriteFileTree(const std::string &dir, uint64_t bytes, uint32_t seed)
{
    sandbox::MakeDirs(dir);
    // Files of at most 8 MiB, dealt in turn to three folders: 20 MiB become 8 in usr/lib, 8 in
    // usr/bin and 4 in etc. Each file is built in memory, which the limit keeps small. Zero bytes
    // leave just the empty folder.
    for (int n = 0; bytes > 0; ++n) {
        uint64_t size = std::min(bytes, kLargestFile);
        std::string sub = dir + (n % 3 == 0 ? "/usr/lib" : n % 3 == 1 ? "/usr/bin" : "/etc");
        // The factor keeps the files of neighbouring seeds apart: seed 1 starts at 7919 and seed 2
        // at 15838, so their contents don't repeat each other.
        WriteFile(sub + "/file" + std::to_string(n), SystemLikeBytes(size, seed * 7919 + n));
        bytes -= size;
    }
}

uint64_t PackTree(const std::string &dir, const std::string &tarPath)
{
    // Sorting and fixed owners make the member order and ownership independent of the folder's
    // listing order and of the user who runs the tests. Packing "." from inside dir keeps the
    // names relative, so the tar unpacks below whatever folder is chosen.
    Run({"/usr/bin/tar", "--sort=name", "--owner=0", "--group=0", "--numeric-owner", "-C", dir,
         "-cf", tarPath, "."});
    return FileSize(tarPath);
}

void CompressXz(const std::string &tarPath, const std::string &archive)
{
    sandbox::MakeDirs(base::PathFolder(archive));
    // A lower level than the default: large packages are built in seconds.
    Run({"/usr/bin/xz", "-T0", "-3", "-c", tarPath}, archive);
}

std::vector<std::pair<std::string, std::string>> PackageVersionKeys(const Release &release,
                                                                    const PackageSizes &sizes)
{
    return {
        {"unique", release.unique},
        {"majorversion", std::to_string(release.major)},
        {"minorversion", std::to_string(release.minor)},
        {"buildphase", std::to_string(release.buildPhase)},
        {"buildnumber", std::to_string(release.build)},
        {"extractsize", std::to_string(sizes.extract)},
        {"packageextractsize", std::to_string(sizes.packages)},
        {"indexdbextractsize", std::to_string(sizes.indexdb)},
    };
}

// VERSION comes last because its sizes are known only once the parts are written. A part left out
// keeps size 0, and its key is still written. The seeds run from package.seed to package.seed + 2,
// so the three generated trees differ.
PackageSizes BuildUpgradePackage(const std::string &dir, const UpgradePackage &package)
{
    Run({"/bin/rm", "-rf", dir});
    sandbox::MakeDirs(dir);
    std::vector<std::string> names;
    for (const auto &[name, bytes] : package.images) {
        WriteFile(dir + "/" + name, bytes);
        names.push_back(name);
    }
    if (package.checksumList) {
        // Runs after the images are in dir and names them alone; the archives, updater and script
        // stay off the list.
        WriteCksumList(dir, names);
    }
    PackageSizes sizes;
    if (package.rootBytes > 0) {
        // An xz stream in spite of the .tgz ending, whereas indexdb.tgz below holds gzip.
        sizes.extract = Archive(dir + "/hda1.tgz", package.rootBytes, package.seed, CompressXz);
    }
    if (package.packagesBytes > 0) {
        WriteFileTree(dir + "/packages", package.packagesBytes, package.seed + 1);
        // This folder ships unpacked, so its files are measured without any tar overhead: the
        // default 256 << 10 bytes give 256 KB.
        sizes.packages = Kilobytes(TreeBytes(dir + "/packages"));
    }
    if (package.indexdbBytes > 0) {
        sizes.indexdb = Archive(dir + "/indexdb.tgz", package.indexdbBytes, package.seed + 2,
                                [](const std::string &tar, const std::string &archive) {
                                    Run({"/usr/bin/gzip", "-c", tar}, archive);
                                });
    }
    if (!package.updater.empty()) {
        WriteFile(dir + "/updater", ReadFile(package.updater), 0755);
    }
    if (!package.bootScript.empty()) {
        WriteFile(dir + "/uboot_do_upd.sh", package.bootScript, 0755);
    }
    WriteSettings(dir + "/VERSION", PackageVersionKeys(package.release, sizes));
    return sizes;
}

}  // namespace kest::test
