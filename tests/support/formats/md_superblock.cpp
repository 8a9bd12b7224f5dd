// Writing the md superblocks of md_superblock.h.

#include "support/formats/md_superblock.h"

#include <cstdio>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <linux/raid/md_p.h>
#include <stdexcept>
#include <unistd.h>

#include "support/storage/disk_fixture.h"

namespace kest::test {

namespace {

constexpr uint64_t kSector = 512;
// A fixed time keeps the blocks identical from run to run.
constexpr uint64_t kTime = 1700000000;

// Turns the hex text into its 16 bytes in reading order, skipping colons; any other byte count
// throws.
std::vector<uint8_t> UuidBytes(const std::string &text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ':') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            break;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    if (bytes.size() != 16) {
        throw std::runtime_error("bad md uuid " + text);
    }
    return bytes;
}

// Maps the two negative role constants to the reserved 16-bit marks of the format; other values
// are slot numbers. RoleOf is the way back.
uint16_t Role(int role)
{
    if (role == kMdRoleSpare) {
        return MD_DISK_ROLE_SPARE;
    }
    if (role == kMdRoleFaulty) {
        return MD_DISK_ROLE_FAULTY;
    }
    return static_cast<uint16_t>(role);
}

// Builds the 4096-byte version 1 block, with its numbers little-endian on any host. The block
// starts zeroed, so unset fields are zero, and the checksum comes last because it covers the other
// fields.
std::string Version1(const MdSuperblock &wanted, uint64_t bytes)
{
    std::vector<int> roles = wanted.roles.empty() ? std::vector<int>{0} : wanted.roles;
    std::string block(4096, '\0');
    auto *sb = reinterpret_cast<mdp_superblock_1 *>(block.data());
    std::vector<uint8_t> uuid = UuidBytes(wanted.uuid);
    uint64_t sectors = bytes / kSector;
    const uint64_t dataOffset = wanted.dataOffsetSectors;
    // A partition that ends before the data offset gives 0 here; the plain subtraction would wrap
    // to a huge number.
    uint64_t dataSectors = sectors > dataOffset ? sectors - dataOffset : 0;
    // Sizes are in sectors, hence KB times 2. Without a wanted size, the space is rounded down to
    // a multiple of 8 sectors: 1001 becomes 1000.
    uint64_t used = wanted.componentKB != 0 ? wanted.componentKB * 2 : dataSectors & ~uint64_t{7};
    if (used > dataSectors) {
        throw std::runtime_error("md member too small for its component size");
    }
    sb->magic = htole32(MD_SB_MAGIC);
    sb->major_version = htole32(1);
    // The recovery offset that the second flag announces stays zero, from the cleared block.
    sb->feature_map =
        htole32(wanted.replacement ? MD_FEATURE_REPLACEMENT | MD_FEATURE_RECOVERY_OFFSET : 0);
    memcpy(sb->set_uuid, uuid.data(), 16);
    // A name that fills the whole field gets no terminating zero, which is why Parse1 bounds its
    // length with strnlen.
    strncpy(sb->set_name, wanted.name.c_str(), sizeof sb->set_name);
    sb->ctime = htole64(kTime);
    sb->level = htole32(static_cast<uint32_t>(wanted.level));
    sb->layout = htole32(static_cast<uint32_t>(wanted.layout));
    sb->size = htole64(used);
    // In sectors, so 64 KB is stored as 128; Version090 stores the same setting in bytes.
    sb->chunksize = htole32(static_cast<uint32_t>(wanted.level > 1 ? wanted.chunkKB * 2 : 0));
    sb->raid_disks = htole32(static_cast<uint32_t>(wanted.raidDisks));
    sb->data_offset = htole64(dataOffset);
    sb->data_size = htole64(dataSectors);
    // In sectors: 8 * 512 = 4096, which must agree with what MdSuperblockOffset returns for "1.2".
    sb->super_offset = htole64(8);
    sb->dev_number = htole32(wanted.devNumber);
    for (int i = 0; i < 16; ++i) {
        // Derives a device id from the array's, so that members differ yet come out the same on a
        // rerun: member 0 XORs with 0x5a, member 1 with 0x5b.
        sb->device_uuid[i] = static_cast<uint8_t>(uuid[i] ^ (0x5a + wanted.devNumber));
    }
    sb->utime = htole64(kTime + 60);
    sb->events = htole64(wanted.events);
    // All ones marks the whole array as in sync, with no resync left to do.
    sb->resync_offset = htole64(~uint64_t{0});
    // Parse1 takes the number of roles from here, so it must match the entries written below.
    sb->max_dev = htole32(static_cast<uint32_t>(roles.size()));
    for (size_t i = 0; i < roles.size(); ++i) {
        sb->dev_roles[i] = htole16(Role(roles[i]));
    }
    // The sum of the little-endian words up to the last role, folded.
    size_t length = sizeof(mdp_superblock_1) + roles.size() * 2;
    // The sum is 64 bits wide to keep the carries for the fold below. sb_csum is still zero at
    // this point and so adds nothing.
    uint64_t sum = 0;
    const auto *bytesOf = reinterpret_cast<const uint8_t *>(block.data());
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        sum += bytesOf[i] | bytesOf[i + 1] << 8 | bytesOf[i + 2] << 16 |
               static_cast<uint32_t>(bytesOf[i + 3]) << 24;
    }
    // An odd number of roles leaves half a word: three roles make 256 + 6 = 262 bytes, which is 65
    // words and these 2 bytes.
    if (i + 2 <= length) {
        sum += bytesOf[i] | bytesOf[i + 1] << 8;
    }
    // Adds the carries back into the low half: 0x100000005 becomes 5 + 1 = 6.
    uint32_t csum = static_cast<uint32_t>((sum & 0xffffffff) + (sum >> 32));
    sb->sb_csum = htole32(csum);
    return block;
}

// Builds the 0.90 block, whose numbers are in the host's own byte order, unlike those of Version1.
// It has a fixed array of member descriptors in place of a list of roles.
std::string Version090(const MdSuperblock &wanted, uint64_t bytes)
{
    std::vector<int> roles = wanted.roles.empty() ? std::vector<int>{0} : wanted.roles;
    if (roles.size() > MD_SB_DISKS) {
        throw std::runtime_error("too many members for a 0.90 superblock");
    }
    std::string block(MD_SB_BYTES, '\0');
    auto *sb = reinterpret_cast<mdp_super_t *>(block.data());
    std::vector<uint8_t> uuid = UuidBytes(wanted.uuid);
    // Packs four uuid bytes with the first one on top, so 01 23 45 67 becomes 0x01234567 on any
    // host; Parse090 unpacks with the same shifts.
    auto word = [&](int i) {
        return static_cast<uint32_t>(uuid[4 * i]) << 24 | uuid[4 * i + 1] << 16 |
               uuid[4 * i + 2] << 8 | uuid[4 * i + 3];
    };
    // Data starts at the front of a 0.90 member, so the superblock's offset is also the space
    // available before it.
    uint64_t kb =
        wanted.componentKB != 0 ? wanted.componentKB : MdSuperblockOffset("0.90", bytes) / 1024;
    sb->md_magic = MD_SB_MAGIC;
    sb->major_version = 0;
    sb->minor_version = 90;
    sb->set_uuid0 = word(0);
    sb->set_uuid1 = word(1);
    sb->set_uuid2 = word(2);
    sb->set_uuid3 = word(3);
    sb->ctime = kTime;
    sb->level = static_cast<uint32_t>(wanted.level);
    sb->size = static_cast<uint32_t>(kb);
    sb->nr_disks = static_cast<uint32_t>(roles.size());
    sb->raid_disks = static_cast<uint32_t>(wanted.raidDisks);
    sb->md_minor = wanted.preferredMinor;
    sb->utime = kTime + 60;
    sb->state = 1u << MD_SB_CLEAN;
    uint32_t active = 0;
    uint32_t failed = 0;
    for (size_t i = 0; i < roles.size(); ++i) {
        mdp_disk_t &disk = sb->disks[i];
        disk.number = static_cast<uint32_t>(i);
        disk.major = 8;
        // SCSI disks have 16 minors each, so the members appear as partition 5 of successive
        // disks: minors 5, 21, 37.
        disk.minor = static_cast<uint32_t>(16 * i + 5);
        if (roles[i] >= 0) {
            disk.raid_disk = static_cast<uint32_t>(roles[i]);
            disk.state = 1u << MD_DISK_ACTIVE | 1u << MD_DISK_SYNC;
            active += 1;
        } else if (roles[i] == kMdRoleFaulty) {
            disk.raid_disk = static_cast<uint32_t>(i);
            disk.state = 1u << MD_DISK_FAULTY;
            failed += 1;
        } else {
            // A spare keeps state 0, having neither the active nor the faulty bit; Parse090
            // recognises it by that.
            disk.raid_disk = static_cast<uint32_t>(i);
        }
    }
    sb->active_disks = active;
    // Spares count as working. Roles {0, 1, spare, faulty} give 2 active, 1 failed, 3 working and
    // 1 spare.
    sb->working_disks = static_cast<uint32_t>(roles.size()) - failed;
    sb->failed_disks = failed;
    sb->spare_disks = sb->working_disks - active;
    sb->events_lo = static_cast<uint32_t>(wanted.events);
    sb->events_hi = static_cast<uint32_t>(wanted.events >> 32);
    sb->layout = static_cast<uint32_t>(wanted.layout);
    sb->chunk_size = static_cast<uint32_t>(wanted.chunkKB * 1024);
    // A copy of this member's own descriptor, so it has to follow the loop that fills them. A
    // devNumber past the list falls back to the first.
    sb->this_disk = sb->disks[wanted.devNumber < roles.size() ? wanted.devNumber : 0];
    // Comes after all the other fields, while sb_csum is still zero; the carries are folded in as
    // in Version1.
    uint64_t sum = 0;
    const auto *words = reinterpret_cast<const uint32_t *>(block.data());
    for (size_t i = 0; i < MD_SB_BYTES / 4; ++i) {
        sum += words[i];
    }
    sb->sb_csum = static_cast<uint32_t>((sum & 0xffffffff) + (sum >> 32));
    return block;
}

// Returns exactly `length` bytes, or an empty string when the open fails or the read is short. The
// parsers test the size first, so a failed read counts as no superblock.
std::string ReadAt(const std::string &path, uint64_t offset, size_t length)
{
    std::string bytes(length, '\0');
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && pread(fd, bytes.data(), length, static_cast<off_t>(offset)) ==
                             static_cast<ssize_t>(length);
    if (fd >= 0) {
        close(fd);
    }
    return ok ? bytes : std::string();
}

std::string UuidText(const uint8_t *bytes)
{
    // Room for 32 digits, three colons and the terminating zero, 36 bytes in all.
    char text[40];
    snprintf(text, sizeof text,
             "%02x%02x%02x%02x:%02x%02x%02x%02x:%02x%02x%02x%02x:%02x%02x%02x%02x", bytes[0],
             bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
             bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

int RoleOf(uint16_t role)
{
    // Spare is the highest mark, with faulty just below it, so it must be tested before the >=
    // comparison takes it for faulty.
    if (role == MD_DISK_ROLE_SPARE) {
        return kMdRoleSpare;
    }
    return role >= MD_DISK_ROLE_FAULTY ? kMdRoleFaulty : role;
}

// Fills `out` only when size, magic and major version fit, and otherwise leaves it untouched, so
// that ReadMdSuperblock can go on to try 0.90 with the same object.
bool Parse1(const std::string &block, MdSuperblock &out)
{
    const auto *sb = reinterpret_cast<const mdp_superblock_1 *>(block.data());
    if (block.size() < sizeof(mdp_superblock_1) || le32toh(sb->magic) != MD_SB_MAGIC ||
        le32toh(sb->major_version) != 1) {
        return false;
    }
    out.metadata = "1.2";
    out.uuid = UuidText(sb->set_uuid);
    out.name = std::string(sb->set_name, strnlen(sb->set_name, sizeof sb->set_name));
    out.level = static_cast<int>(le32toh(sb->level));
    out.layout = static_cast<int>(le32toh(sb->layout));
    out.chunkKB = static_cast<int>(le32toh(sb->chunksize) / 2);
    out.raidDisks = static_cast<int>(le32toh(sb->raid_disks));
    // This is the size actually stored: a block written with componentKB 0 reads back with the
    // computed size, not 0.
    out.componentKB = le64toh(sb->size) / 2;
    out.events = le64toh(sb->events);
    out.devNumber = le32toh(sb->dev_number);
    out.replacement = (le32toh(sb->feature_map) & MD_FEATURE_REPLACEMENT) != 0;
    out.dataOffsetSectors = le64toh(sb->data_offset);
    out.roles.clear();
    uint32_t count = le32toh(sb->max_dev);
    // Bounded by the block as well as by the stored count: 4096 - 256 bytes hold at most 1920
    // roles.
    for (uint32_t i = 0; i < count && sizeof(mdp_superblock_1) + 2 * (i + 1) <= block.size(); ++i) {
        out.roles.push_back(RoleOf(le16toh(sb->dev_roles[i])));
    }
    return true;
}

bool Parse090(const std::string &block, MdSuperblock &out)
{
    const auto *sb = reinterpret_cast<const mdp_super_t *>(block.data());
    if (block.size() < MD_SB_BYTES || sb->md_magic != MD_SB_MAGIC || sb->major_version != 0) {
        return false;
    }
    uint8_t uuid[16];
    uint32_t words[4] = {sb->set_uuid0, sb->set_uuid1, sb->set_uuid2, sb->set_uuid3};
    for (int i = 0; i < 4; ++i) {
        uuid[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        uuid[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        uuid[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        uuid[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
    out.metadata = "0.90";
    out.uuid = UuidText(uuid);
    out.preferredMinor = sb->md_minor;
    out.level = static_cast<int>(sb->level);
    out.layout = static_cast<int>(sb->layout);
    out.chunkKB = static_cast<int>(sb->chunk_size / 1024);
    out.raidDisks = static_cast<int>(sb->raid_disks);
    out.componentKB = sb->size;
    out.events = static_cast<uint64_t>(sb->events_hi) << 32 | sb->events_lo;
    out.devNumber = sb->this_disk.number;
    out.roles.clear();
    for (uint32_t i = 0; i < sb->nr_disks && i < MD_SB_DISKS; ++i) {
        const mdp_disk_t &disk = sb->disks[i];
        // The faulty bit is tested first, so it wins over an active bit on the same descriptor.
        if (disk.state & (1u << MD_DISK_FAULTY)) {
            out.roles.push_back(kMdRoleFaulty);
        } else if (disk.state & (1u << MD_DISK_ACTIVE)) {
            out.roles.push_back(static_cast<int>(disk.raid_disk));
        } else {
            out.roles.push_back(kMdRoleSpare);
        }
    }
    return true;
}

}  // namespace

uint64_t MdSuperblockOffset(const std::string &metadata, uint64_t partitionBytes)
{
    if (metadata == "0.90") {
        uint64_t sectors = partitionBytes / kSector;
        // Rounds down to 128 sectors (64 KiB) and steps back by another 128: 300 sectors become
        // 256, then 128, giving byte 65536.
        return MD_NEW_SIZE_SECTORS(sectors) * kSector;
    }
    return 4096;
}

void WriteMdSuperblock(const std::string &path, uint64_t offset, uint64_t bytes,
                       const MdSuperblock &superblock)
{
    std::string block;
    if (superblock.metadata == "1.2") {
        block = Version1(superblock, bytes);
    } else if (superblock.metadata == "0.90") {
        block = Version090(superblock, bytes);
    } else {
        throw std::runtime_error("unknown md metadata " + superblock.metadata);
    }
    // The block is complete by now, so a bad uuid, size or version throws before `path` is
    // written.
    WriteAt(path, offset + MdSuperblockOffset(superblock.metadata, bytes), block);
}

uint64_t MdDefaultComponentKB(const std::string &metadata, uint64_t bytes,
                              uint64_t dataOffsetSectors)
{
    // 1.2: all past the data offset but a mebibyte.
    const uint64_t kept = dataOffsetSectors * kSector + 1024 * 1024;
    uint64_t usable =
        metadata == "0.90" ? MdSuperblockOffset("0.90", bytes) : (bytes > kept ? bytes - kept : 0);
    // Integer division drops the part chunk: 1000 KB gives 15 * 64 = 960.
    return usable / 1024 / 64 * 64;
}

std::string MdArrayName(unsigned number)
{
    // The cleared buffer and the byte held back keep the name terminated even if gethostname cuts
    // it short.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(number);
}

bool ReadMdSuperblock(const std::string &path, uint64_t offset, uint64_t bytes, MdSuperblock &out)
{
    // The 1.2 place is tried first, so a partition that carries both kinds is reported as 1.2.
    return Parse1(ReadAt(path, offset + MdSuperblockOffset("1.2", bytes), 4096), out) ||
           Parse090(ReadAt(path, offset + MdSuperblockOffset("0.90", bytes), MD_SB_BYTES), out);
}

bool ZeroMdSuperblock(const std::string &path, uint64_t offset, uint64_t bytes)
{
    bool found = false;
    // Both places are checked and cleared, unlike in ReadMdSuperblock, which stops at the first
    // match; otherwise a 0.90 block could show up once the 1.2 one is gone.
    for (const char *metadata : {"1.2", "0.90"}) {
        MdSuperblock sb;
        uint64_t at = offset + MdSuperblockOffset(metadata, bytes);
        // The std::string makes this compare text; two plain char pointers would compare
        // addresses.
        bool here = metadata == std::string("1.2") ? Parse1(ReadAt(path, at, 4096), sb)
                                                   : Parse090(ReadAt(path, at, MD_SB_BYTES), sb);
        if (here) {
            WriteAt(path, at, std::string(4096, '\0'));
            found = true;
        }
    }
    return found;
}

}  // namespace kest::test
