// Writing and reading the MS-DOS partition tables of msdos_table.h.

#include "support/formats/msdos_table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kest::test {

namespace {

constexpr uint64_t kSector = 512;
// Four entries of 16 bytes from here end at 510, where the signature starts.
constexpr size_t kEntries = 446;
constexpr unsigned kChainType = 0x05;
constexpr int kMaxLogical = 124;  // 128 numbers in all

using Sector = std::array<uint8_t, kSector>;

// Appends the text of errno when it is set, so callers whose failure is not a system error clear
// it first.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + (errno != 0 ? std::string(": ") + strerror(errno) : ""));
}

// Owns one open descriptor for whole-sector access. It can't be copied, since two copies would
// close the same descriptor twice.
class Disk {
public:
    Disk(const std::string &path, int flags)
        : path_(path), fd_(open(path.c_str(), flags | O_CLOEXEC))
    {
        if (fd_ < 0) {
            Fail("open " + path);
        }
    }
    ~Disk() { close(fd_); }
    Disk(const Disk &) = delete;
    Disk &operator=(const Disk &) = delete;

    Sector Read(uint64_t sector) const
    {
        Sector bytes{};
        // A short read sets no errno, so clearing it keeps an older error out of the message.
        errno = 0;
        if (pread(fd_, bytes.data(), kSector, static_cast<off_t>(sector * kSector)) !=
            static_cast<ssize_t>(kSector)) {
            Fail("read sector " + std::to_string(sector) + " of " + path_);
        }
        return bytes;
    }
    void Write(uint64_t sector, const Sector &bytes) const
    {
        errno = 0;
        if (pwrite(fd_, bytes.data(), kSector, static_cast<off_t>(sector * kSector)) !=
            static_cast<ssize_t>(kSector)) {
            Fail("write sector " + std::to_string(sector) + " of " + path_);
        }
    }
    uint64_t Sectors() const
    {
        struct stat st;
        if (fstat(fd_, &st) != 0) {
            Fail("stat " + path_);
        }
        // fstat gives no usable size for a block device, so only regular files take it from there.
        // An incomplete last sector is not counted.
        if (S_ISREG(st.st_mode)) {
            return static_cast<uint64_t>(st.st_size) / kSector;
        }
        uint64_t bytes = 0;
        if (ioctl(fd_, BLKGETSIZE64, &bytes) != 0) {
            Fail("size of " + path_);
        }
        return bytes / kSector;
    }

private:
    std::string path_;
    int fd_;
};

uint32_t Le32(const uint8_t *p)
{
    // The casts come before the shifts because a byte promoted to int would overflow when its top
    // bit moves into bit 31.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Takes 64 bits so that a value too large for the field throws instead of being cut: 4294967295 is
// the last that fits.
void PutLe32(uint8_t *p, uint64_t value)
{
    if (value > UINT32_MAX) {
        errno = 0;
        Fail("a sector number past 32 bits: " + std::to_string(value));
    }
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool HasSignature(const Sector &s)
{
    return s[510] == 0x55 && s[511] == 0xAA;
}

// Entry i of a table sector: type, start relative to `base`, size.
struct Entry {
    unsigned type = 0;
    uint64_t start = 0;
    uint64_t size = 0;
};

Entry EntryAt(const Sector &s, int i)
{
    // Entries are 16 bytes apart, so entry 1 begins at byte 462.
    const uint8_t *e = s.data() + kEntries + 16 * i;
    return {e[4], Le32(e + 8), Le32(e + 12)};
}

void PutEntry(Sector &s, int i, const Entry &entry)
{
    uint8_t *e = s.data() + kEntries + 16 * i;
    // Clearing the entry first also zeroes its boot flag and CHS addresses, and leaves an unused
    // entry all zero.
    memset(e, 0, 16);
    if (entry.type == 0) {
        return;
    }
    e[4] = static_cast<uint8_t>(entry.type);
    PutLe32(e + 8, entry.start);
    PutLe32(e + 12, entry.size);
}

}  // namespace

bool MsdosPartition::IsExtended() const
{
    return type == 0x05 || type == 0x0f || type == 0x85;
}

bool MsdosPartition::operator==(const MsdosPartition &other) const
{
    return number == other.number && start == other.start && size == other.size &&
           type == other.type;
}

void PrintTo(const MsdosPartition &partition, std::ostream *out)
{
    *out << "{" << partition.number << ", " << partition.start << ", " << partition.size << ", 0x"
         << std::hex << partition.type << std::dec << "}";
}

const MsdosPartition *MsdosTable::Find(int number) const
{
    for (const MsdosPartition &p : partitions) {
        if (p.number == number) {
            return &p;
        }
    }
    return nullptr;
}

const MsdosPartition *MsdosTable::Extended() const
{
    for (const MsdosPartition &p : partitions) {
        // Logical partitions are numbered from 5, so one with an extended type is not taken for
        // the container.
        if (p.number <= 4 && p.IsExtended()) {
            return &p;
        }
    }
    return nullptr;
}

MsdosTable ReadMsdosTable(const std::string &path)
{
    Disk disk(path, O_RDONLY);
    Sector mbr = disk.Read(0);
    MsdosTable table;
    table.signature = HasSignature(mbr);
    if (!table.signature) {
        return table;
    }
    for (int i = 0; i < 4; ++i) {
        Entry e = EntryAt(mbr, i);
        if (e.type != 0) {
            table.partitions.push_back({i + 1, e.start, e.size, e.type});
        }
    }
    const MsdosPartition *extended = table.Extended();
    if (extended == nullptr) {
        return table;
    }
    // Copied out because `extended` points into table.partitions, and the push_back below may move
    // that storage.
    const uint64_t base = extended->start;
    uint64_t ebr = base;
    int number = 5;
    for (int hops = 0; hops < kMaxLogical; ++hops) {
        Sector s = disk.Read(ebr);
        if (!HasSignature(s)) {
            break;
        }
        Entry logical = EntryAt(s, 0);
        if (logical.type != 0) {
            // A logical start counts from its own record, but a link counts from the extended
            // partition's start. With base 2048, a start of 63 in the first record means sector
            // 2111, and a link of 10000 leads to the record at 12048.
            table.partitions.push_back({number++, ebr + logical.start, logical.size, logical.type});
        }
        Entry next = EntryAt(s, 1);
        // A link has to lead forward, so a chain that points back at itself ends here instead of
        // repeating.
        if (next.type == 0 || base + next.start <= ebr) {
            break;
        }
        ebr = base + next.start;
    }
    return table;
}

void WriteMsdosTable(const std::string &path, const MsdosTable &table)
{
    Disk disk(path, O_RDWR);
    // Read first, because only the entries and the signature are replaced in it.
    Sector mbr = disk.Read(0);
    for (int i = 0; i < 4; ++i) {
        const MsdosPartition *p = table.Find(i + 1);
        PutEntry(mbr, i, p != nullptr ? Entry{p->type, p->start, p->size} : Entry{});
    }
    mbr[510] = table.signature ? 0x55 : 0;
    mbr[511] = table.signature ? 0xAA : 0;
    disk.Write(0, mbr);

    const MsdosPartition *extended = table.Extended();
    if (extended == nullptr) {
        return;
    }
    std::vector<MsdosPartition> logical;
    for (const MsdosPartition &p : table.partitions) {
        if (p.number >= 5) {
            logical.push_back(p);
        }
    }
    // Sorted by number, as the table's order is up to the caller and neighbours here become
    // neighbours in the chain.
    std::sort(logical.begin(), logical.end(),
              [](const MsdosPartition &a, const MsdosPartition &b) { return a.number < b.number; });
    // Each record sits in front of its partition: the first at the extended
    // partition's start, the others right after the partition before.
    std::vector<uint64_t> records;
    for (size_t i = 0; i < logical.size(); ++i) {
        uint64_t at = i == 0 ? extended->start : logical[i - 1].End();
        // The record needs a sector of its own: with the extended partition at 2048, the first
        // logical one can start at 2049 but not at 2048.
        if (logical[i].start <= at || logical[i].End() > extended->End()) {
            errno = 0;
            Fail("logical partition " + std::to_string(logical[i].number) +
                 " leaves no room for its record");
        }
        records.push_back(at);
    }
    // An extended partition without logical ones still gets a signed, empty record at its start.
    if (records.empty()) {
        records.push_back(extended->start);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        Sector s{};
        if (i < logical.size()) {
            PutEntry(s, 0, {logical[i].type, logical[i].start - records[i], logical[i].size});
        }
        if (i + 1 < logical.size()) {
            // The link spans the next record and its partition. With the extended partition at
            // 1000, partition 5 at 1001 to 1100 (end excluded) and partition 6 at 1101 to 1151,
            // the second record is at 1100 and the link holds start 100, size 51.
            PutEntry(s, 1,
                     {kChainType, records[i + 1] - extended->start,
                      logical[i + 1].End() - records[i + 1]});
        }
        s[510] = 0x55;
        s[511] = 0xAA;
        disk.Write(records[i], s);
    }
}

uint64_t DiskSectors(const std::string &path)
{
    // The temporary Disk closes its descriptor at the end of this statement, also when Sectors
    // throws.
    return Disk(path, O_RDONLY).Sectors();
}

}  // namespace kest::test
