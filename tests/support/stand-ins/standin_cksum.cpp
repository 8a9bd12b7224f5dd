/*
 * Computes two CRCs one byte at a time through 256-entry tables and copies the built kest-cksum
 * program over /usr/bin/cksum. Update may be called repeatedly with successive pieces, because the
 * running state stays in the object; Value works on a copy of it, so reading a result does not
 * disturb later updates.
 */
#include "support/stand-ins/standin_cksum.h"

#include <array>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

// Both CRCs use the Ethernet polynomial: POSIX feeds bits most significant
// first, the Ethernet CRC least significant first.
std::array<uint32_t, 256> ForwardTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            // For entry 1 the set bit starts at position 24, reaches the top after seven shifts,
            // and the eighth leaves 0x04C11DB7.
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        table[i] = crc;
    }
    return table;
}

std::array<uint32_t, 256> ReflectedTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Mirror image of the forward table: entry 128 shifts down to 1 in seven steps and
            // ends as 0xEDB88320.
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        table[i] = crc;
    }
    return table;
}

uint32_t ForwardStep(uint32_t crc, uint8_t byte)
{
    static const auto kTable = ForwardTable();
    return (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFF];
}

}  // namespace

void PosixCksum::Update(const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        crc_ = ForwardStep(crc_, bytes[i]);
    }
    length_ += size;
}

uint32_t PosixCksum::Value() const
{
    uint32_t crc = crc_;
    // The length goes in low byte first and stops at its last nonzero byte: 256 feeds 0x00, then
    // 0x01. Empty input feeds nothing and gives 4294967295.
    for (uint64_t length = length_; length != 0; length >>= 8) {
        crc = ForwardStep(crc, static_cast<uint8_t>(length & 0xFF));
    }
    return ~crc;
}

void Crc32::Update(const void *data, size_t size)
{
    static const auto kTable = ReflectedTable();
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        crc_ = (crc_ >> 8) ^ kTable[(crc_ ^ bytes[i]) & 0xFF];
    }
}

uint32_t PosixCksumOf(const std::string &data)
{
    PosixCksum crc;
    crc.Update(data.data(), data.size());
    return crc.Value();
}

uint32_t Crc32Of(const std::string &data)
{
    Crc32 crc;
    crc.Update(data.data(), data.size());
    return crc.Value();
}

void InstallCksumStandIn()
{
    WriteFile("/usr/bin/cksum", ReadFile(KEST_BIN_DIR "/kest-cksum"), 0755);
}

}  // namespace kest::test
