#include "log_ring.h"

#include <cstdint>
#include <vector>

#include "migration_log.h"
#include "migration_steps.h"

namespace kest::migration {

uint32_t LittleEndian(const unsigned char *at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

namespace {

// The header (8 unused bytes, the start and end offsets) before the ring.
constexpr long kRingStart = 16;

enum class Run { kGoOn, kFileEnds };

// Converts the records from `from` on, while their length field lies below
// `stop` (or up to the end of the file without one); a length of 0 or a
// short read ends the run, a length of 1 the file.
Run ConvertRun(FILE *in, FILE *out, long from, long stop, std::vector<unsigned char> &body)
{
    if (fseek(in, from, SEEK_SET) != 0) {
        return Run::kGoOn;
    }
    for (long at = from; stop < 0 || at < stop;) {
        unsigned char field[2];
        if (fread(field, 1, sizeof field, in) != sizeof field) {
            break;
        }
        const uint32_t length = LittleEndian(field, 2);
        if (length == 0) {
            break;
        }
        if (length == 1) {
            return Run::kFileEnds;
        }
        if (body.size() < length - 2) {
            body.resize(length - 2);
        }
        if (fread(body.data(), 1, length - 2, in) != length - 2) {
            break;
        }
        LogRecordToText(out, body.data(), length - 2);
        at += static_cast<long>(length);
    }
    return Run::kGoOn;
}

}  // namespace

bool RingOffsets(FILE *in, const char *input, long &start, long &end)
{
    unsigned char header[kRingStart];
    long size = -1;
    if (fread(header, 1, sizeof header, in) != sizeof header || fseek(in, 0, SEEK_END) != 0 ||
        (size = ftell(in)) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d input log file %s has no header", input);
        return false;
    }
    start = static_cast<int32_t>(LittleEndian(header + 8, 4));
    end = static_cast<int32_t>(LittleEndian(header + 12, 4));
    if (start < kRingStart || end < kRingStart || start > size || end > size) {
        MIGRATION_LOG(LOG_ERR, "%s:%d input log file %s: start %ld or end %ld outside the ring",
                      input, start, end);
        return false;
    }
    return true;
}

// Oldest first: a wrapped ring from its start to the end of the file, then
// from its first record up to its end.
void RingConvert(FILE *in, FILE *out, long start, long end)
{
    std::vector<unsigned char> body;
    if (start <= end) {
        ConvertRun(in, out, start, end, body);
    } else if (ConvertRun(in, out, start, -1, body) == Run::kGoOn && end != kRingStart) {
        ConvertRun(in, out, kRingStart, end, body);
    }
}

}  // namespace kest::migration
