#ifndef KEST_TESTS_STANDIN_CKSUM_H
#define KEST_TESTS_STANDIN_CKSUM_H

// The appliance's /usr/bin/cksum: "<crc> <bytes> <name>" per file (no name for
// standard input), with the POSIX CRC without options and the 32-bit CRC of
// the Ethernet standard with "-o 3". The stand-in program records its calls
// like the other stand-ins.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kest::test {

// The CRC that cksum prints without options, fed in pieces.
class PosixCksum {
public:
    void Update(const void *data, size_t size);
    uint32_t Value() const;  // the length is folded in here

private:
    uint32_t crc_ = 0;
    uint64_t length_ = 0;
};

// The CRC that "cksum -o 3" prints.
class Crc32 {
public:
    void Update(const void *data, size_t size);
    uint32_t Value() const { return ~crc_; }

private:
    uint32_t crc_ = 0xFFFFFFFFu;
};

uint32_t PosixCksumOf(const std::string &data);
uint32_t Crc32Of(const std::string &data);

// Installs the stand-in over /usr/bin/cksum (inside the sandbox only).
void InstallCksumStandIn();

}  // namespace kest::test

#endif
