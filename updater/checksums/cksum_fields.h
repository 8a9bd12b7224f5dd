#ifndef KEST_UPDATER_CKSUM_FIELDS_H
#define KEST_UPDATER_CKSUM_FIELDS_H

// Reading the fields of a checksum-list line the way the lists are written:
// fields are separated by blanks or TABs, each is cut at its length limit
// (the rest of a longer word is the next field), numbers are decimal.

#include <climits>
#include <cstdlib>
#include <string>

namespace updt::cksum {

constexpr size_t kLineBuffer = 512;
constexpr size_t kNumberField = 15;
constexpr size_t kNameField = 255;
constexpr const char *kTrailerWord = "Kestcksum";

// The next field after `cursor`, which moves past it; false at the line's end.
inline bool NextField(const char *&cursor, size_t limit, std::string &field)
{
    while (*cursor == ' ' || *cursor == '\t') {
        ++cursor;
    }
    size_t length = 0;
    while (length < limit && cursor[length] != '\0' && cursor[length] != ' ' &&
           cursor[length] != '\t' && cursor[length] != '\n') {
        ++length;
    }
    if (length == 0) {
        return false;
    }
    field.assign(cursor, length);
    cursor += length;
    return true;
}

// atoi as the 32-bit appliance computes it: out-of-range values saturate.
inline long long Number(const std::string &field)
{
    long long value = strtoll(field.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return value;
}

struct DataLine {
    std::string crc, size, name, offset, sample;
};

// The five fields of a data line; false when one is missing.
inline bool ParseDataLine(const char *line, DataLine &out)
{
    const char *cursor = line;
    return NextField(cursor, kNumberField, out.crc) && NextField(cursor, kNumberField, out.size) &&
           NextField(cursor, kNameField, out.name) && NextField(cursor, kNumberField, out.offset) &&
           NextField(cursor, kNumberField, out.sample);
}

// The running sums a trailer states.
struct Sums {
    long long size = 0, offset = 0, sample = 0;
};

// True for a line that begins a trailer: "#", blanks or TABs, "Kestcksum".
inline bool IsTrailer(const char *line)
{
    if (line[0] != '#') {
        return false;
    }
    const char *cursor = line + 1;
    std::string word;
    return NextField(cursor, kNumberField, word) && word == kTrailerWord;
}

}  // namespace updt::cksum

#endif
