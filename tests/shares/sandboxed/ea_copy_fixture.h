#ifndef KEST_TESTS_EA_COPY_FIXTURE_H
#define KEST_TESTS_EA_COPY_FIXTURE_H

// Metadata as the tests set it up and read it back: stream files by their
// attributes, AppleDouble files by their entries, native attributes, SMB
// attribute bits and owners.

#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::test {

using Attributes = std::map<std::string, std::string>;

std::string Be32(uint32_t v);
std::string Be16(uint16_t v);

// The attributes of a stream file (or a sidecar); "<unreadable>" as the
// only key when it cannot be opened as one.
Attributes StreamAttributes(const std::string &path);
// A stream file (made with its folders) holding these attributes.
void WriteStream(const std::string &path, const Attributes &attributes);

// One entry of an AppleDouble file.
struct AdoubleEntry {
    uint32_t id;
    std::string content;
};
// An AppleDouble file with its entries laid out one after the other behind
// the descriptors; count overrides the header's entry count when not -1.
std::string AdoubleFile(const std::vector<AdoubleEntry> &entries, uint32_t version = 0x00020000,
                        int count = -1);

// What a two-entry resource file or sidecar holds.
struct ResourceParts {
    uint16_t count = 0;
    std::string filler;
    std::string finderInfo;  // 32 bytes at its offset
    std::string fork;
    std::vector<uint32_t> ids;  // in descriptor order
};
ResourceParts ParseResource(const std::string &bytes);

// A Finder info of 32 bytes with its flags (bytes 8 and 9) and a type.
std::string FinderInfo(uint16_t flags = 0, const std::string &type = "TEXT");

// Native attributes as the copy sees them (HFS+ names without "user.").
Attributes NativeAttributes(const std::string &path);

uint32_t SmbBits(const std::string &path);
void SetSmbBits(const std::string &path, uint32_t bits);

struct Owner {
    uid_t uid;
    gid_t gid;
    bool operator==(const Owner &o) const { return uid == o.uid && gid == o.gid; }
};
Owner OwnerOf(const std::string &path);

// The entries of a folder (sorted, "." and ".." left out); a folder is
// listed with "/" behind its name.
std::vector<std::string> Listing(const std::string &folder);

}  // namespace kest::test

#endif
