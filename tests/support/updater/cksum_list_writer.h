#ifndef KEST_TESTS_CKSUM_LIST_WRITER_H
#define KEST_TESTS_CKSUM_LIST_WRITER_H

// Writes checksum lists ("checksum.kest") the way the appliance's package
// builder does, for fixtures: the verifier under test reads them. It works
// out every field itself from the file, so a fault in the verifier's own
// sampling does not cancel out. Runs "/usr/bin/cksum -o 3" for the CRC.

#include <string>
#include <vector>

namespace kest::test {

// One data line, every field as it is written.
struct CksumListEntry {
    std::string crc, size, name, offset, sample;
};

// The entry for the file `name` below `dir`; the sample is taken at
// `sampleOffset`, or at a random place when it is negative.
CksumListEntry CksumListEntryFor(const std::string &dir, const std::string &name,
                                 long long sampleOffset = -1);

// "crc size name offset sample" and a newline.
std::string CksumListLine(const CksumListEntry &entry);
// "# Kestcksum" and the sums of the size, offset and sample fields.
std::string CksumListTrailer(const std::vector<CksumListEntry> &entries);
// The entries' lines and, when asked, the trailer.
std::string CksumListText(const std::vector<CksumListEntry> &entries, bool trailer);

// The list of `names` below `dir`, written as dir/checksum.kest.
void WriteCksumList(const std::string &dir, const std::vector<std::string> &names,
                    bool trailer = true);

}  // namespace kest::test

#endif
