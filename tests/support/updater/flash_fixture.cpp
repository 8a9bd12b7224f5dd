// Building the boot flash of flash_fixture.h and reading it back.

#include "support/updater/flash_fixture.h"

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <strings.h>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

// Encoding, decoding and the directory's computed length all step by this size, so they must
// change together.
constexpr size_t kEntrySize = 256;
constexpr const char *kDirectoryName = "FIS directory";
// ReadFlash looks for the directory here, whatever the layout's names say, so a layout to be read
// back must put its directory on this device.
constexpr const char *kDirectoryDevice = "/dev/mtd5";

// Lowest byte first: 0x12345678 is stored as 78 56 34 12. The four bytes must already exist in the
// string.
void PutWord(std::string &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

uint32_t GetWord(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Starts at the highest byte, the reverse of PutWord. The cast to uint8_t keeps a byte of
        // 0x80 or more from being sign-extended into the upper bits.
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

bool IsDirectory(const FlashPart &part)
{
    // Upper and lower case are treated alike, so "fis directory" is also recognised.
    return strcasecmp(part.name.c_str(), kDirectoryName) == 0;
}

}  // namespace

bool FisEntry::operator==(const FisEntry &other) const
{
    return name == other.name && flashBase == other.flashBase && memBase == other.memBase &&
           size == other.size && entryPoint == other.entryPoint && dataLength == other.dataLength;
}

std::ostream &operator<<(std::ostream &out, const FisEntry &entry)
{
    char text[160];
    // snprintf cuts the text off at the buffer's size, so a very long name shortens the output.
    snprintf(text, sizeof text, "{%s base 0x%08X size 0x%X length 0x%X mem 0x%X entry 0x%X}",
             entry.name.c_str(), entry.flashBase, entry.size, entry.dataLength, entry.memBase,
             entry.entryPoint);
    return out << text;
}

std::string EncodeFisDirectory(const std::vector<FisEntry> &entries)
{
    std::string bytes;
    for (const auto &entry : entries) {
        // A name of exactly 16 characters is allowed: it fills the field without a terminating
        // zero, which the decoder's strnlen copes with.
        if (entry.name.size() > 16) {
            throw std::invalid_argument("directory name too long: " + entry.name);
        }
        // The fields the updater does not read are not zero, so that a
        // rewrite that clobbers them shows.
        std::string raw(kEntrySize, '\x5A');
        // Clears the filler from the name field, which would otherwise be read back as part of a
        // shorter name.
        std::fill_n(raw.begin(), 16, '\0');
        entry.name.copy(raw.data(), entry.name.size());
        // The five words take bytes 16 to 35; bytes 36 to 255 keep the filler.
        PutWord(raw, 16, entry.flashBase);
        PutWord(raw, 20, entry.memBase);
        PutWord(raw, 24, entry.size);
        PutWord(raw, 28, entry.entryPoint);
        PutWord(raw, 32, entry.dataLength);
        bytes += raw;
    }
    return bytes;
}

std::vector<FisEntry> DecodeFisDirectory(const std::string &bytes)
{
    std::vector<FisEntry> entries;
    // A remainder shorter than one entry is ignored.
    for (size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        // 0xFF is the fill FlashOf puts behind the data, so it marks the end of the entries.
        if (static_cast<uint8_t>(bytes[at]) == 0xFF) {
            break;
        }
        FisEntry entry;
        entry.name = std::string(bytes.data() + at, strnlen(bytes.data() + at, 16));
        entry.flashBase = GetWord(bytes, at + 16);
        entry.memBase = GetWord(bytes, at + 20);
        entry.size = GetWord(bytes, at + 24);
        entry.entryPoint = GetWord(bytes, at + 28);
        entry.dataLength = GetWord(bytes, at + 32);
        entries.push_back(entry);
    }
    return entries;
}

std::string ImageBytes(size_t size, int seed)
{
    std::string bytes(size, '\0');
    // The same size and seed give the same bytes on every run, and a shorter image is a prefix of
    // a longer one with that seed. The unsigned arithmetic is meant to wrap.
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    for (auto &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>((state >> 24) & 0x7F);  // never 0xFF
    }
    return bytes;
}

FlashLayout BootFlash(const std::vector<uint32_t> &blocks, double fill)
{
    static const char *const kNames[] = {"RedBoot", "zImage",         "rd.gz",
                                         "vendor",  "RedBoot Config", kDirectoryName};
    if (blocks.size() != 6) {
        throw std::invalid_argument("the boot flash has six partitions");
    }
    FlashLayout layout;
    for (size_t i = 0; i < 6; ++i) {
        FlashPart part{kNames[i], "/dev/mtd" + std::to_string(i), blocks[i], ""};
        // The last partition is the directory; its data stays empty so that FlashOf fills it in.
        if (i < 5) {
            // With 4 blocks of 65536 bytes and a fill of 0.5 the image has 131072 bytes. A fill
            // above 1 is refused later, by FlashOf.
            part.data = ImageBytes(static_cast<size_t>(blocks[i] * layout.eraseSize * fill),
                                   static_cast<int>(i));
        }
        layout.parts.push_back(part);
    }
    return layout;
}

std::vector<FisEntry> DirectoryOf(const FlashLayout &layout)
{
    std::vector<FisEntry> entries;
    // Partitions lie back to back in the layout's order. After a first part of 4 blocks of 0x10000
    // the second begins at base + 0x40000.
    uint32_t offset = 0;
    for (const auto &part : layout.parts) {
        FisEntry entry;
        entry.name = part.name;
        entry.flashBase = layout.base + offset;
        entry.memBase = 0x00800000 + offset;
        entry.size = part.blocks * layout.eraseSize;
        entry.entryPoint = 0x00008000;
        // A directory without data of its own gets the length that FlashOf will generate: six
        // parts give 6 * 256 = 1536 bytes. Otherwise the length is that of the data, not of the
        // partition.
        entry.dataLength = IsDirectory(part) && part.data.empty()
                               ? static_cast<uint32_t>(layout.parts.size() * kEntrySize)
                               : static_cast<uint32_t>(part.data.size());
        entries.push_back(entry);
        offset += entry.size;
    }
    return entries;
}

flashsim::Flash FlashOf(const FlashLayout &layout)
{
    flashsim::Flash flash;
    flash.base = layout.base;
    flash.eraseSize = layout.eraseSize;
    // Encoded before the loop because it describes all the parts, including the directory's own
    // entry.
    std::string directory = EncodeFisDirectory(DirectoryOf(layout));
    for (const auto &part : layout.parts) {
        uint32_t size = part.blocks * layout.eraseSize;
        const std::string &data = IsDirectory(part) && part.data.empty() ? directory : part.data;
        if (data.size() > size) {
            throw std::invalid_argument("image larger than its partition: " + part.name);
        }
        // The image's size before the inserts is the partition's offset, so this must come first.
        // The two inserts then add exactly `size` bytes, which keeps these offsets equal to those
        // in DirectoryOf.
        flash.partitions.push_back({part.device, static_cast<uint32_t>(flash.image.size()), size});
        flash.image.insert(flash.image.end(), data.begin(), data.end());
        flash.image.insert(flash.image.end(), size - data.size(), 0xFF);
    }
    // One flag for each erase block, all with the layout's starting value.
    flash.locked.assign(flash.image.size() / layout.eraseSize, layout.locked);
    return flash;
}

void BuildFlash(const FlashLayout &layout)
{
    if (!InSandbox()) {
        throw std::runtime_error("the simulated flash is built only inside kest-sandbox");
    }
    if (flashsim::Create(FlashOf(layout)) != 0) {
        throw std::runtime_error(std::string("cannot create the flash: ") + strerror(errno));
    }
}

std::string FlashState::Device(const std::string &device) const
{
    for (const auto &part : flash.partitions) {
        if (part.device == device) {
            return Bytes(part.offset, part.size);
        }
    }
    throw std::invalid_argument("no such device: " + device);
}

std::string FlashState::Bytes(uint32_t offset, uint32_t size) const
{
    // The range is not checked, so offset + size must lie within the image.
    return std::string(flash.image.begin() + offset, flash.image.begin() + offset + size);
}

std::string FlashState::Image() const
{
    return std::string(flash.image.begin(), flash.image.end());
}

FlashState ReadFlash()
{
    FlashState state;
    if (flashsim::Load("/dev", state.flash) != 0) {
        throw std::runtime_error(std::string("cannot read the flash: ") + strerror(errno));
    }
    // Decoded from the loaded flash, so `directory` shows the moment of this call; call ReadFlash
    // again after a change.
    state.directory = DecodeFisDirectory(state.Device(kDirectoryDevice));
    return state;
}

std::vector<std::string> FlashViolations()
{
    return flashsim::Violations("/dev");
}

}  // namespace kest::test
