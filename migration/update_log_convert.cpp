#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_log.h"
#include "migration_log.h"
#include "migration_steps.h"

namespace {

constexpr const char *kTextLogDir = "/var/log/kestlog";
constexpr const char *kLogs[] = {"kestsys", "kestconn", "kestbackup", "kestcopy", "kestnetbkp", "kestsur"};
// The header (8 unused bytes, the start and end offsets) before the ring.
constexpr long kRingStart = 16;

struct File {
    FILE *stream = nullptr;
    ~File()
    {
        if (stream != nullptr) {
            fclose(stream);
        }
    }
    // 0, or -1 when what was written did not all reach the file.
    int Close()
    {
        FILE *closing = stream;
        stream = nullptr;
        bool failed = ferror(closing) != 0;
        return fclose(closing) != 0 || failed ? -1 : 0;
    }
};

uint32_t LittleEndian(const unsigned char *at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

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

// The ring's start and end offsets from its header: false (logged) when
// either lies outside the ring.
bool ReadOffsets(FILE *in, const char *input, long &start, long &end)
{
    unsigned char header[kRingStart];
    struct stat st;
    if (fread(header, 1, sizeof header, in) != sizeof header || fstat(fileno(in), &st) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d input log file %s has no header", input);
        return false;
    }
    start = static_cast<int32_t>(LittleEndian(header + 8, 4));
    end = static_cast<int32_t>(LittleEndian(header + 12, 4));
    if (start < kRingStart || end < kRingStart || start > st.st_size || end > st.st_size) {
        MIGRATION_LOG(LOG_ERR, "%s:%d input log file %s: start %ld or end %ld outside the ring", input, start, end);
        return false;
    }
    return true;
}

// Oldest first: a wrapped ring from its start to the end of the file, then
// from its first record up to its end.
void Convert(FILE *in, FILE *out, long start, long end)
{
    std::vector<unsigned char> body;
    if (start <= end) {
        ConvertRun(in, out, start, end, body);
    } else if (ConvertRun(in, out, start, -1, body) == Run::kGoOn && end != kRingStart) {
        ConvertRun(in, out, kRingStart, end, body);
    }
}

// One binary log into its text log; the binary goes only once the text log
// is complete.
int ConvertLog(const char *name)
{
    const std::string input = std::string("/var/log/") + name + ".log";
    const std::string output = std::string(kTextLogDir) + "/" + name + ".log";
    if (access(input.c_str(), F_OK) != 0) {
        return 0;
    }
    MIGRATION_LOG(LOG_ERR, "%s:%d Log Convert %s to %s", input.c_str(), output.c_str());
    File in;
    in.stream = fopen(input.c_str(), "re");
    if (in.stream == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d input log file open failed [%d]", errno);
        return -1;
    }
    long start = 0;
    long end = 0;
    if (!ReadOffsets(in.stream, input.c_str(), start, end)) {
        return -1;
    }
    File out;
    out.stream = fopen(output.c_str(), "w+e");
    if (out.stream == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d output log file open failed [%d]", errno);
        return -1;
    }
    Convert(in.stream, out.stream, start, end);
    if (out.Close() != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d output log file %s not written [%d]", output.c_str(), errno);
        return -1;
    }
    if (unlink(input.c_str()) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to remove %s [%d]", input.c_str(), errno);
        return -1;
    }
    return 0;
}

}  // namespace

int UpdateLogConvert(void)
{
    if (mkdir(kTextLogDir, 0700) != 0 && errno != EEXIST) {
        MIGRATION_LOG(LOG_ERR, "%s:%d failed to make %s [%d]", kTextLogDir, errno);
        return -1;
    }
    const std::string events = std::string(KEST_LOG_TEXTS_DIR) + KEST_LOG_LANGUAGE + "/events";
    bool anyLog = false;
    for (const char *name : kLogs) {
        anyLog = anyLog || access((std::string("/var/log/") + name + ".log").c_str(), F_OK) == 0;
    }
    if (!anyLog) {
        return 0;
    }
    // Without the texts every record would be lost with its binary log.
    if (access(events.c_str(), R_OK) != 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d no event texts in %s: binary logs kept", events.c_str());
        return -1;
    }
    int result = 0;
    for (const char *name : kLogs) {
        if (ConvertLog(name) != 0) {
            result = -1;
        }
    }
    return result;
}
