/*
 * Makes the disks and drive answers that storage tests work on: sparse images and writes into
 * them, a block node without a driver, and S.M.A.R.T. and IDENTIFY blocks. The block builders
 * start from zeros, fill in fields at fixed offsets and compute the checksum last, because it
 * covers all the other bytes. A failed system call ends in an exception with the errno text.
 */
#include "support/storage/disk_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "path_parts.h"
#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

// The block majors that have drivers.
std::set<unsigned> RegisteredBlockMajors()
{
    std::set<unsigned> majors;
    std::ifstream devices("/proc/devices");
    bool block = false;
    for (std::string line; std::getline(devices, line);) {
        // The character devices come first in /proc/devices and have majors of their own, so
        // numbers count only after this heading.
        if (line == "Block devices:") {
            block = true;
            continue;
        }
        unsigned major = 0;
        std::istringstream in(line);
        if (block && in >> major) {
            majors.insert(major);
        }
    }
    return majors;
}

void Checksum(smartsim::Block &block, bool bad)
{
    // The old checksum byte must not count in the sum.
    block[511] = 0;
    unsigned sum = 0;
    for (uint8_t byte : block) {
        sum += byte;
    }
    // A sum of 272 leaves 16, so the byte becomes 240 and the total 512, which is 0 modulo 256.
    // The outer modulo turns 256 into 0 when the sum is already right. A bad checksum is off by
    // one.
    block[511] = static_cast<uint8_t>((256 - sum % 256) % 256 + (bad ? 1 : 0));
}

// A text field as IDENTIFY stores it: blank-padded, two characters a word,
// the first in the word's high byte.
void PutText(smartsim::Block &block, size_t offset, size_t length, const std::string &text)
{
    std::string padded = text;
    // Longer text is cut to the field. The length must be even, as the loop takes two characters
    // at a time: "AB12" is stored as "BA21".
    padded.resize(length, ' ');
    for (size_t i = 0; i < length; i += 2) {
        block[offset + i] = static_cast<uint8_t>(padded[i + 1]);
        block[offset + i + 1] = static_cast<uint8_t>(padded[i]);
    }
}

}  // namespace

void MakeDiskImage(const std::string &device, uint64_t bytes)
{
    WriteFile(device, "", 0660);
    // Growing the empty file leaves a hole that reads as zeros and takes up no data blocks.
    if (truncate(device.c_str(), static_cast<off_t>(bytes)) != 0) {
        Fail("truncate " + device);
    }
}

void WriteAt(const std::string &path, uint64_t offset, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open " + path);
    }
    // Bytes around the written range stay as they are, and a short write counts as a failure.
    bool ok = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
              static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!ok) {
        Fail("write " + path);
    }
}

void MakeRemovedDiskNode(const std::string &device)
{
    if (!InSandbox()) {
        throw std::runtime_error("device nodes are made only inside kest-sandbox");
    }
    std::set<unsigned> taken = RegisteredBlockMajors();
    unsigned major = 240;  // the range set aside for local use
    while (taken.count(major) != 0) {
        ++major;
    }
    sandbox::MakeDirs(base::PathFolder(device));
    // mknod fails if the path exists. A failed unlink is ignored, since usually there is nothing
    // to remove.
    unlink(device.c_str());
    if (mknod(device.c_str(), S_IFBLK | 0660, makedev(major, 0)) != 0) {
        Fail("mknod " + device);
    }
}

smartsim::Block SmartTable(const std::vector<SmartEntry> &entries, bool badChecksum)
{
    smartsim::Block block{};
    block[0] = 0x10;  // revision
    // The table has 30 slots of 12 bytes from offset 2, so the second entry starts at 14 and the
    // last ends before 362. Further entries are dropped.
    for (size_t i = 0; i < entries.size() && i < 30; ++i) {
        uint8_t *entry = block.data() + 2 + 12 * i;
        entry[0] = entries[i].id;
        entry[1] = 0x22;  // flags
        entry[3] = entries[i].current;
        entry[4] = entries[i].current;
        memcpy(entry + 5, entries[i].raw.data(), 6);
    }
    Checksum(block, badChecksum);
    return block;
}

smartsim::Block IdentifyData(const std::string &serial, const std::string &firmware, bool signature,
                             bool badChecksum)
{
    smartsim::Block block{};
    block[0] = 0x40;  // word 0: a fixed disk
    // Offsets are in bytes, twice the IDENTIFY word number: the serial number at word 10 is at 20,
    // the firmware at word 23 is at 46, the model at word 27 is at 54.
    PutText(block, 20, 20, serial);
    PutText(block, 46, 8, firmware);
    PutText(block, 54, 40, "TESTDISK");
    // The signature goes in before the sum is taken, as it is part of it. Without a signature
    // badChecksum has no effect.
    if (signature) {
        block[510] = 0xA5;
        Checksum(block, badChecksum);
    } else {
        block[511] = 0x77;  // whatever the sum
    }
    return block;
}

}  // namespace kest::test
