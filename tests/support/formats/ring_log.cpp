/*
 * Builds a binary ring log in memory from its text form. RingLogFromText first turns the lines
 * into a list of finished records and a few settings, and lays the file out only after the last
 * line, so a setting may stand before or after the records it concerns. Field lines pass through
 * Body and WithLength, hex lines through FromHex. The result is a 16-byte header, the newest
 * records, the stale bytes, then the oldest records.
 */
#include "support/formats/ring_log.h"

#include <cstdint>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kest::test {

namespace {

// Shifting makes the order independent of the host: 0x1234 in 2 bytes comes out as 34 12. Bits
// above the given number of bytes are dropped.
void PutLE(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

uint32_t Number(const std::string &text)
{
    size_t used = 0;
    // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8.
    unsigned long value = std::stoul(text, &used, 0);
    // stoul stops quietly at the first character it cannot use: "12x" gives 12 with used at 2 of
    // 3, and is refused here.
    if (used != text.size()) {
        throw std::runtime_error("not a number: " + text);
    }
    return static_cast<uint32_t>(value);
}

std::string FromHex(const std::string &hex)
{
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex text " + hex);
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// A record's body from its fields: level, time, event id, user and up to
// four arguments.
std::string Body(const std::vector<std::string> &fields)
{
    if (fields.size() < 4 || fields.size() > 8) {
        throw std::runtime_error("a ring log record has 4 to 8 fields");
    }
    std::vector<std::string> texts(6);  // text 1 (unused), user, arguments 1-4
    texts[1] = fields[3];
    for (size_t i = 4; i < fields.size(); ++i) {
        // Field 4, the first argument, lands in texts[2]; arguments not given stay empty.
        texts[i - 2] = fields[i];
    }
    std::string body;
    PutLE(body, Number(fields[0]), 2);
    PutLE(body, Number(fields[1]), 4);
    PutLE(body, static_cast<uint32_t>(texts[0].size()), 2);
    PutLE(body, static_cast<uint32_t>(texts[1].size()), 2);
    // The event id sits between the user's length and the arguments' lengths. With the texts after
    // it, the fixed part is 22 bytes, as absent texts still get a length of 0.
    PutLE(body, Number(fields[2]), 4);
    for (size_t i = 2; i < 6; ++i) {
        PutLE(body, static_cast<uint32_t>(texts[i].size()), 2);
    }
    for (const std::string &text : texts) {
        body += text;
    }
    return body;
}

std::string WithLength(const std::string &body)
{
    std::string record;
    // The length counts its own two bytes: a 25-byte body gets 27.
    PutLE(record, static_cast<uint32_t>(body.size() + 2), 2);
    return record + body;
}

}  // namespace

std::string RingLogFromText(const std::string &text)
{
    std::vector<std::string> records;
    size_t wrap = 0;
    bool staleGiven = false;
    std::string stale;
    bool startGiven = false;
    bool endGiven = false;
    uint32_t givenStart = 0;
    uint32_t givenEnd = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> word{std::istream_iterator<std::string>(words),
                                      std::istream_iterator<std::string>()};
        if (word.empty() || word[0][0] == '#') {
            continue;
        }
        if (word.size() == 2 && word[0] == "wrap") {
            wrap = Number(word[1]);
        } else if (word.size() == 2 && word[0] == "stale") {
            staleGiven = true;
            stale = FromHex(word[1]);
        } else if (word.size() == 2 && word[0] == "start") {
            startGiven = true;
            givenStart = Number(word[1]);
        } else if (word.size() == 2 && word[0] == "end") {
            endGiven = true;
            givenEnd = Number(word[1]);
        } else if (word.size() == 2 && word[0] == "body") {
            records.push_back(WithLength(FromHex(word[1])));
        } else if (word.size() == 2 && word[0] == "raw") {
            records.push_back(FromHex(word[1]));
        } else {
            std::vector<std::string> fields;
            // The line is split again, at tabs alone, so that a field may contain spaces and an
            // empty field between two tabs keeps its place.
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) {
                fields.push_back(field);
            }
            records.push_back(WithLength(Body(fields)));
        }
    }
    if (wrap > records.size()) {
        throw std::runtime_error("wrap beyond the records");
    }
    std::string newest;
    std::string oldest;
    // Records were listed oldest first, so with wrap 1 of 3 records, record 0 goes to the end and
    // records 1 and 2 follow the header.
    for (size_t i = 0; i < records.size(); ++i) {
        (i < wrap ? oldest : newest) += records[i];
    }
    const uint32_t end = static_cast<uint32_t>(16 + newest.size());
    // A run of records ends at a length of 0: a wrapped ring keeps one
    // between its newest and its oldest record.
    if (!staleGiven && wrap > 0) {
        stale = std::string(2, '\0');
    }
    // With 40 bytes of newest records and the default stale bytes, end is 56 and start 58; an
    // unwrapped log starts right after the header.
    const uint32_t start = wrap > 0 ? static_cast<uint32_t>(end + stale.size()) : 16;
    std::string file(8, '\0');
    // Given offsets replace the header's values only; the records stay where they are.
    PutLE(file, startGiven ? givenStart : start, 4);
    PutLE(file, endGiven ? givenEnd : end, 4);
    return file + newest + stale + oldest;
}

}  // namespace kest::test
