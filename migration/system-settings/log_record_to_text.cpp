#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kest_log.h"
#include "log_ring.h"
#include "migration_steps.h"

namespace {

using kest::migration::LittleEndian;

// The fixed part of a record's body: level, time, the two text lengths, the
// event id and the four argument lengths.
constexpr size_t kFixedPart = 22;

const char *LevelWord(uint32_t level)
{
    switch (level) {
    case 3:
        return "err";
    case 2:
        return "warning";
    default:
        return "info";
    }
}

}  // namespace

int LogRecordToText(FILE *pOutput, const void *pBody, size_t cbBody)
{
    const unsigned char *body = static_cast<const unsigned char *>(pBody);
    if (pOutput == nullptr || body == nullptr || cbBody < kFixedPart) {
        return 0;
    }
    const uint32_t level = LittleEndian(body, 2);
    const int32_t time = static_cast<int32_t>(LittleEndian(body + 2, 4));
    const uint32_t id = LittleEndian(body + 10, 4);
    // Text 1 (unused), the user, then the four arguments.
    const size_t lengths[6] = {LittleEndian(body + 6, 2),  LittleEndian(body + 8, 2),
                               LittleEndian(body + 14, 2), LittleEndian(body + 16, 2),
                               LittleEndian(body + 18, 2), LittleEndian(body + 20, 2)};
    std::string texts[6];
    size_t at = kFixedPart;
    for (int i = 0; i < 6; ++i) {
        if (lengths[i] > cbBody - at) {
            return 0;  // a field past the body: the record is not whole
        }
        texts[i].assign(reinterpret_cast<const char *>(body + at), lengths[i]);
        at += lengths[i];
    }
    char *text = KESTLogEventTextGet(id, KEST_LOG_LANGUAGE, texts[2].c_str(), texts[3].c_str(),
                                     texts[4].c_str(), texts[5].c_str());
    if (text != nullptr && text[0] != '\0') {
        fprintf(pOutput, "%s\t%s\t%s:\t%s\n", LevelWord(level), KESTLogTimeFormat(time),
                texts[1].c_str(), text);
    }
    free(text);
    return 0;
}
