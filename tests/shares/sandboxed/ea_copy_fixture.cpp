// The metadata fixture: stream files, AppleDouble files, native attributes, SMB
// attribute bits and owners set up and read back.

#include "ea_copy_fixture.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_ea.h"
#include "kest_eas.h"
#include "kest_platform_stat.h"
#include "plat_vendor_file.h"
#include "support/appliance/appliance.h"

namespace kest::test {

// The most significant byte comes first: 0x00051607 becomes 00 05 16 07. The braces build the
// string from exactly four characters, so zero bytes are kept.
std::string Be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string Be16(uint16_t v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}

namespace {

// A field that does not fit wholly in the bytes reads as 0, so a truncated file can be parsed
// without reading past its end.
uint32_t Get32(const std::string &bytes, size_t at)
{
    if (at + 4 > bytes.size()) {
        return 0;
    }
    auto b = [&](size_t i) {
        // Going through unsigned char stops a byte such as 0x80 from being sign-extended and
        // filling the higher bytes with ones.
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

}  // namespace

Attributes StreamAttributes(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    KEST_EAS_HANDLE *stream = fd < 0 ? nullptr : KESTEASOpen(fd, KEST_EAS_LOCK_READ);
    if (stream == nullptr) {
        // The file may have opened without being accepted as a stream, and then the descriptor
        // still has to be closed here.
        if (fd >= 0) {
            close(fd);
        }
        return {{"<unreadable>", ""}};
    }
    Attributes attributes;
    for (int i = 0; i < stream->header.attrCount; ++i) {
        const KEST_EAS_ENTRY &entry = stream->pEntries[i];
        std::string value(entry.length, '\0');
        // The entry table gives each value's place in the same file, and pread takes it without
        // moving the descriptor's position. An empty value passes, as 0 bytes are asked for and 0
        // returned.
        if (pread(fd, value.data(), value.size(), entry.offset) !=
            static_cast<ssize_t>(value.size())) {
            value = "<short>";
        }
        attributes[entry.szName] = value;
    }
    KESTEASClose(stream);
    close(fd);
    return attributes;
}

void WriteStream(const std::string &path, const Attributes &attributes)
{
    WriteFile(path, "", 0777);
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    KEST_EAS_HANDLE *stream = KESTEASOpen(fd, KEST_EAS_LOCK_WRITE);
    ASSERT_NE(stream, nullptr);
    // The map hands the attributes over in name order, so the order of writing does not depend on
    // how a test lists them.
    for (const auto &[name, value] : attributes) {
        EXPECT_EQ(
            KESTEASWrite(stream, name.c_str(), value.data(), static_cast<int>(value.size()), 0, 0),
            static_cast<int>(value.size()));
    }
    KESTEASClose(stream);
    close(fd);
}

// The count changes only the header field. Descriptors and offsets still follow the real entries,
// so a test can make a header that claims more or fewer entries than the file holds.
std::string AdoubleFile(const std::vector<AdoubleEntry> &entries, uint32_t version, int count)
{
    std::string head =
        Be32(0x00051607) + Be32(version) + "Mac OS X        " +
        Be16(static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(entries.size())));
    // The header takes 26 bytes (4 + 4 + 16 + 2) and each descriptor 12. With two entries of 32
    // and 10 bytes, the contents start at 26 + 24 = 50 and at 82.
    uint32_t at = static_cast<uint32_t>(26 + 12 * entries.size());
    std::string body;
    for (const AdoubleEntry &e : entries) {
        head += Be32(e.id) + Be32(at) + Be32(static_cast<uint32_t>(e.content.size()));
        body += e.content;
        at += static_cast<uint32_t>(e.content.size());
    }
    return head + body;
}

ResourceParts ParseResource(const std::string &bytes)
{
    ResourceParts parts;
    if (bytes.size() < 26) {
        return parts;
    }
    parts.filler = bytes.substr(8, 16);
    parts.count = static_cast<uint16_t>((static_cast<unsigned char>(bytes[24]) << 8) |
                                        static_cast<unsigned char>(bytes[25]));
    // Stops at the declared count or at the first descriptor that does not fit, so ids can be
    // shorter than count.
    for (size_t i = 0; i < parts.count && 26 + 12 * i + 12 <= bytes.size(); ++i) {
        size_t d = 26 + 12 * i;
        uint32_t id = Get32(bytes, d);
        uint32_t offset = Get32(bytes, d + 4);
        uint32_t length = Get32(bytes, d + 8);
        parts.ids.push_back(id);
        // substr throws for an offset beyond the end, hence the test; a length reaching too far is
        // merely cut at the end of the file.
        std::string content = offset < bytes.size() ? bytes.substr(offset, length) : "";
        // In AppleDouble, entry id 9 is the Finder info and 2 the resource fork. Should an id
        // occur twice, the later entry wins.
        if (id == 9) {
            parts.finderInfo = content;
        } else if (id == 2) {
            parts.fork = content;
        }
    }
    return parts;
}

std::string FinderInfo(uint16_t flags, const std::string &type)
{
    std::string info(32, '\0');
    // Replaces as many bytes as the type has, so the info stays 32 bytes long. The flags follow
    // high byte first: 0x4000 puts 40 in byte 8 and 00 in byte 9.
    info.replace(0, type.size(), type);
    info[8] = static_cast<char>(flags >> 8);
    info[9] = static_cast<char>(flags);
    return info;
}

Attributes NativeAttributes(const std::string &path)
{
    Attributes attributes;
    PQLIBSZLIST list = QLIBCSzListAlloc(0);
    if (EAXattrEnum(path.c_str(), &list) == 0) {
        for (int i = 0; i < QLIBCSzListCount(list); ++i) {
            const char *name = QLIBCSzListItem(list, i);
            // A call without a buffer asks for the size, and the second call must return that same
            // size or the value is marked unreadable.
            int size = EAXattrGet(path.c_str(), name, nullptr, 0);
            std::string value(size > 0 ? static_cast<size_t>(size) : 0, '\0');
            if (size > 0 && EAXattrGet(path.c_str(), name, value.data(), size) != size) {
                value = "<unreadable>";
            }
            attributes[name] = value;
        }
    }
    QLIBCSzListFree(list);
    // The fork is reached through its own path.
    int size = EAXattrGet(path.c_str(), KEST_EA_RESOURCE_FORK, nullptr, 0);
    // A missing fork and an empty one look alike here: neither gets a key.
    if (size > 0) {
        std::string fork(static_cast<size_t>(size), '\0');
        EAXattrGet(path.c_str(), KEST_EA_RESOURCE_FORK, fork.data(), size);
        attributes[KEST_EA_RESOURCE_FORK] = fork;
    }
    return attributes;
}

uint32_t SmbBits(const std::string &path)
{
    KESTSTAT st;
    // A failed stat gives all bits set, so compare the whole value before testing single bits.
    return KESTStat(path.c_str(), KESTST_SMB_ATTR, &st) == 0 ? st.st_smb_attr : 0xFFFFFFFFu;
}

// Only sets bits: one that is absent from the argument is left as the file has it, and bits other
// than these three are ignored.
void SetSmbBits(const std::string &path, uint32_t bits)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    const struct {
        uint32_t bit;
        int command;
    } commands[] = {{KEST_SMB_ARCHIVE, F_SETSMB_ARCHIVE},
                    {KEST_SMB_HIDDEN, F_SETSMB_HIDDEN},
                    {KEST_SMB_SYSTEM, F_SETSMB_SYSTEM}};
    for (const auto &c : commands) {
        if (bits & c.bit) {
            EXPECT_EQ(PlatSmbFcntl(fd, c.command), 0);
        }
    }
    close(fd);
}

Owner OwnerOf(const std::string &path)
{
    struct stat st = {};
    // lstat gives the owner of a symbolic link itself. After a failure the test goes on with the
    // zeroed owner 0:0.
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid};
}

std::vector<std::string> Listing(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return {"<missing>"};
    }
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st;
        // A link to a folder gets no slash, as lstat does not follow it. The slash takes part in
        // the sorting, so "a.txt" comes before "a/".
        if (lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            name += "/";
        }
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kest::test
