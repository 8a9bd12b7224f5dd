#ifndef KEST_TESTS_UPGRADE_PACKAGE_H
#define KEST_TESTS_UPGRADE_PACKAGE_H

// Builds upgrade packages as the release build makes them: boot images, a
// root-file-system archive compressed with the real xz, a packages folder,
// the index database, the updater program and a VERSION whose sizes are
// worked out from what was written.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kest::test {

// The version a system or a package carries.
struct Release {
    std::string unique = "KS-412";  // model identifier
    int major = 4;
    int minor = 2;
    int buildPhase = 0;
    int build = 3300;
};

struct UpgradePackage {
    Release release;
    uint64_t rootBytes = 1 << 20;               // files in hda1.tgz; 0 leaves the archive out
    uint64_t packagesBytes = 256 << 10;         // 0 leaves the packages folder out
    uint64_t indexdbBytes = 64 << 10;           // 0 leaves indexdb.tgz out
    std::map<std::string, std::string> images;  // boot images by file name
    bool checksumList = false;  // a checksum.kest over the images (boot-partition models)
    std::string updater;        // the program copied in as "updater"; empty: none
    std::string bootScript;     // uboot_do_upd.sh when not empty
    uint32_t seed = 1;
};

// What VERSION states, in KB: the sizes of the archive's tar, of the
// packages folder's files and of the index database's tar.
struct PackageSizes {
    int64_t extract = 0;
    int64_t packages = 0;
    int64_t indexdb = 0;
};

// Writes the package into dir (emptied first) and returns the sizes its
// VERSION states.
PackageSizes BuildUpgradePackage(const std::string &dir, const UpgradePackage &package);

// The keys of a package's VERSION, in file order.
std::vector<std::pair<std::string, std::string>> PackageVersionKeys(const Release &release,
                                                                    const PackageSizes &sizes);

// Bytes that compress about as well as the files of a root file system.
std::string SystemLikeBytes(size_t size, uint32_t seed);

// A tree of files holding about `bytes` below dir.
void WriteFileTree(const std::string &dir, uint64_t bytes, uint32_t seed);

// The tar of dir's content at tarPath; its size in bytes.
uint64_t PackTree(const std::string &dir, const std::string &tarPath);

// tarPath compressed with xz into archive; tarPath stays.
void CompressXz(const std::string &tarPath, const std::string &archive);

}  // namespace kest::test

#endif
