#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "cksum_fields.h"
#include "file_io.h"
#include "file_replace.h"
#include "owned_ptr.h"
#include "qlib_log.h"
#include "updt_boot.h"

using namespace updt::cksum;

namespace {

using File = kest::base::UniqueFile;

// One line at a time, of any length; false at the end.
class LineReader {
public:
    explicit LineReader(FILE *file) : file_(file) {}
    ~LineReader() { free(line_); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    bool Next() { return getline(&line_, &capacity_, file_) >= 0; }
    const char *Line() const { return line_; }

private:
    FILE *file_;
    char *line_ = nullptr;
    size_t capacity_ = 0;
};

// Every line written ends with its newline, so a last line without one is
// not run together with the line put after it.
bool PutLine(FILE *out, const char *line)
{
    if (fputs(line, out) < 0) {
        return false;
    }
    size_t length = strlen(line);
    return (length > 0 && line[length - 1] == '\n') || fputc('\n', out) != EOF;
}

void AddToSums(const char *line, Sums &sums)
{
    DataLine fields;
    if (line[0] != '#' && ParseDataLine(line, fields)) {
        sums.size += Number(fields.size);
        sums.offset += Number(fields.offset);
        sums.sample += Number(fields.sample);
    }
}

// The trailer as it was spelled, with the sums of the lines now before it.
std::string Trailer(const char *old, const Sums &sums)
{
    const char *word = strstr(old, kTrailerWord);
    std::string prefix(old, static_cast<size_t>(word - old) + strlen(kTrailerWord));
    return prefix + " " + std::to_string(sums.size) + " " + std::to_string(sums.offset) + " " +
           std::to_string(sums.sample) + "\n";
}

// Writes target without the lines holding the pattern, and the new line: at
// the end, or before the trailer, whose sums then count it.
bool WriteReplaced(FILE *target, FILE *out, const char *pattern, const char *newLine)
{
    LineReader lines(target);
    Sums sums;
    bool placed = false;
    while (lines.Next()) {
        const char *line = lines.Line();
        if (!placed && IsTrailer(line)) {
            AddToSums(newLine, sums);
            if (!PutLine(out, newLine) || !PutLine(out, Trailer(line, sums).c_str())) {
                return false;
            }
            placed = true;
            continue;
        }
        if (strstr(line, pattern) != nullptr) {
            continue;
        }
        if (!placed) {
            AddToSums(line, sums);
        }
        if (!PutLine(out, line)) {
            return false;
        }
    }
    return placed || PutLine(out, newLine);
}

}  // namespace

int UPDTReplaceChecksumLine(const char *szList, const char *szTarget, const char *szPattern)
{
    if (szList == nullptr || szTarget == nullptr || szPattern == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        return -1;
    }
    // Neither name is read through a link laid there.
    File list(kest::core::FopenNoFollow(szList, "r"));
    if (!list) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s [%m]", szList);
        return -1;
    }
    LineReader listLines(list.get());
    bool found = false;
    while (!found && listLines.Next()) {
        found = strstr(listLines.Line(), szPattern) != nullptr;
    }
    if (!found) {
        QLIB_LOG(LOG_ERR, "%s:%d Pattern [%s] doesn't present in [%s]", szPattern, szList);
        return -1;
    }

    // The new list is written beside the target, on its own file system, and
    // renamed over it once synced: a cut leaves the old list or the new one,
    // never one cut short that fails every later verification.
    File target(kest::core::FopenNoFollow(szTarget, "r"));
    struct stat st;
    kest::core::ReplaceOptions options;
    if (target && fstat(fileno(target.get()), &st) == 0) {
        options.like = &st;
    }
    kest::core::Replacement out;
    if (!target || !out.Begin(szTarget, options) || out.Out() == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s [%m]", szTarget);
        return -1;
    }
    if (!WriteReplaced(target.get(), out.Out(), szPattern, listLines.Line())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to write %s [%m]", out.TemporaryPath().c_str());
        return -1;
    }
    kest::core::ReplaceStep step = out.Commit();
    if (step != kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to %s %s [%m]",
                 step == kest::core::ReplaceStep::kRename ? "rename onto" : "write", szTarget);
        return -1;
    }
    return 0;
}
