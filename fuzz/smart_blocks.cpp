// What a disk answers to the S.M.A.R.T. reads: the values table (the first
// 512 bytes of the input) as the temperature and raw-value readers take it,
// and the IDENTIFY data (the next 512) as the firmware and serial readers
// take it. A short input is padded with zeros, as a fresh buffer is.

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "smart/smart_commands.h"
#include "fuzz_support.h"
#include "kest_smart.h"

namespace {

void CheckText(const unsigned char *block, int offset, int length)
{
    char text[KEST_IDENTIFY_TEXT_MAX + 1];
    memset(text, 'x', sizeof text);
    KESTSmartctlIdentifyStringGet(text, block + offset, length);
    const size_t got = strnlen(text, sizeof text);
    KEST_FUZZ_CHECK(got < sizeof text && got <= static_cast<size_t>(length));
    KEST_FUZZ_CHECK(got == 0 || !isspace(static_cast<unsigned char>(text[0])));
    // Blanks are trimmed at the field's end: a NUL inside the field ends the
    // text before it.
    const size_t room = length < KEST_IDENTIFY_TEXT_MAX ? length : KEST_IDENTIFY_TEXT_MAX;
    KEST_FUZZ_CHECK(got == 0 || memchr(block + offset, '\0', room) != nullptr ||
                    !isspace(static_cast<unsigned char>(text[got - 1])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned char values[KEST_SMART_BLOCK_SIZE] = {};
    unsigned char identify[KEST_SMART_BLOCK_SIZE] = {};
    if (size > 0) {
        memcpy(values, data, size < sizeof values ? size : sizeof values);
    }
    if (size > sizeof values) {
        const size_t rest = size - sizeof values;
        memcpy(identify, data + sizeof values, rest < sizeof identify ? rest : sizeof identify);
    }

    for (int i = 0; i < KEST_SMART_ATTRIBUTES; ++i) {
        KEST_SMART_ATTRIBUTE entry;
        memcpy(&entry, values + KEST_SMART_ATTRIBUTES_OFFSET + i * sizeof entry, sizeof entry);
        char text[16];
        memset(text, 'x', sizeof text);
        const int64_t raw = KESTSmartctlAttribRawValueParse(text, &entry);
        KEST_FUZZ_CHECK(memchr(text, '\0', sizeof text) != nullptr);
        KEST_FUZZ_CHECK(raw >= 0 && raw < (int64_t{1} << 48));
        char again[32];
        snprintf(again, sizeof again, "%" PRId64, raw);
        KEST_FUZZ_CHECK(strcmp(text, again) == 0);
    }
    const int hot = KESTSmartctlAttrib194Get(values);
    const int airflow = KESTSmartctlAttrib190Get(values);
    KEST_FUZZ_CHECK(hot >= -1 && hot <= 255 && airflow >= -1 && airflow <= 255);
    kest::disks::BlockSumIsZero(values);

    CheckText(identify, KEST_IDENTIFY_SERIAL_OFFSET, KEST_IDENTIFY_SERIAL_LENGTH);
    CheckText(identify, KEST_IDENTIFY_FIRMWARE_OFFSET, KEST_IDENTIFY_FIRMWARE_LENGTH);
    // A length past the texts' room is cut to it; an odd one ends on half a word.
    CheckText(identify, 0, KEST_SMART_BLOCK_SIZE);
    CheckText(identify, 1, 7);
    return 0;
}
