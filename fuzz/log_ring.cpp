// A binary ring log of older firmware: its header, its runs of records and
// each record's fields, written as text lines.

#include <cstdint>
#include <cstdio>

#include "system-settings/log_ring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "r");
    FILE *out = fopen("/dev/null", "w");
    if (in != nullptr && out != nullptr) {
        long start = 0;
        long end = 0;
        if (kest::migration::RingOffsets(in, "fuzz", start, end)) {
            kest::migration::RingConvert(in, out, start, end);
        }
    }
    if (in != nullptr) {
        fclose(in);
    }
    if (out != nullptr) {
        fclose(out);
    }
    return 0;
}
