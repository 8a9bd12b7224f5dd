/*
 * Reads smb.conf in two ways that share the same test for a section line. ReadShareConf gathers
 * one section at a time in a Section and hands it to the sink when the next section line or the
 * end of the stream comes. SplitShareConf interprets no pairs and cuts the file into raw pieces
 * that keep every byte. Both save errno when reading stops and let ReadToTheEnd tell the end of
 * the file from an error.
 */
#include "share_conf_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_str.h"

namespace kest::shares::share {

namespace {

constexpr int kNoSection = -1;
constexpr int kNameSize = 495;

struct Section {
    int type = kNoSection;
    char name[kNameSize] = {};
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> list{QLIBCSzListAlloc(512),
                                                                 QLIBCSzListFree};
    std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)> hash{QLIBCSzHashAlloc(1024),
                                                                 QLIBCSzHashFree};

    // Either allocation may have failed while the members were initialised, so this must hold
    // before anything else is called.
    bool Ready() const { return list && hash; }

    void Drop()
    {
        QLIBCSzListClear(list.get());
        QLIBCSzHashClear(hash.get());
        type = kNoSection;
    }

    void Flush(const SectionSink &sink)
    {
        if (type != kNoSection) {
            // The sink borrows the list and hash, which are cleared right after it returns, so it
            // must copy what it wants to keep.
            sink(name, type, list.get(), hash.get());
        }
        Drop();
    }

    void Begin(const char *line)
    {
        if (KESTShareParseSectionName(line, name, kNameSize) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to parse section name[%s], kesterr=0x%04X", line,
                     QLIBCErrGet());
            // The type is still kNoSection after the flush, so the lines up to the next section
            // line are skipped.
            return;
        }
        type = KESTShareSectionTypeGet(name);
        if (type == KEST_SHARE_SECTION_RESERVED) {
            // The push takes the pointer's address and may change it, so ownership is released
            // first and whatever pointer comes back is taken over. Otherwise the reset could free
            // a list still in use.
            QLIBSZLIST *raw = list.release();
            int pushed = QLIBCSzListPush(&raw, name);
            list.reset(raw);
            if (pushed < 0) {
                QLIB_LOG(LOG_ERR, "%s:%d QLIBCSzListPush [%s] failed!! kesterr=0x%04X", name,
                         QLIBCErrGet());
                Drop();
            }
        }
    }

    // False when the line fails the section.
    bool Add(char *line)
    {
        QLIBCStrTrimSpace(line, nullptr);
        // A reserved section keeps each line as it is, blank lines and comments included; the pair
        // rules below are for the other sections.
        if (type == KEST_SHARE_SECTION_RESERVED) {
            QLIBSZLIST *raw = list.release();
            int pushed = QLIBCSzListPush(&raw, line);
            list.reset(raw);
            return pushed >= 0;
        }
        if (line[0] == '\0') {
            return true;
        }
        // A comment is no pair, even one that holds "=".
        if (line[0] == '#' || line[0] == ';') {
            return false;
        }
        // Cut in place at the first "=", each side trimmed as a pair is.
        char *equals = strchr(line, '=');
        if (equals == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return false;
        }
        *equals = '\0';
        // Later "=" signs stay in the value: "path = /volume1/a=b" gives the key "path" and the
        // value "/volume1/a=b".
        char *value = equals + 1;
        // The key must trim to more than 0, while a value that trims to 0 is accepted.
        if (QLIBCStrTrimSpace(line, nullptr) <= 0 || QLIBCStrTrimSpace(value, nullptr) < 0) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return false;
        }
        QLIBSZHASH *rawHash = hash.release();
        int set = QLIBCSzHashSetValue(&rawHash, line, value);
        hash.reset(rawHash);
        return set >= 0;
    }
};

// 0 when the reading stopped at the stream's end; else -1, logged with
// the error the reading stopped at.
int ReadToTheEnd(FILE *stream, int errnum)
{
    // The read loops also end on an error, and only the end-of-file mark tells the two apart.
    if (!feof(stream)) {
        errno = errnum;
        QLIB_LOG(LOG_ERR, "%s:%d Fail to read the end of the file. errno=%d/%m", errnum);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

int ReadShareConf(FILE *stream, const SectionSink &sink)
{
    Section section;
    if (!section.Ready()) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char *line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, stream) >= 0) {
        // A NUL ends the line's text.
        size_t length = strlen(line);
        if (QLIBCFileIsSectionLine(line, length) == 1) {
            section.Flush(sink);
            section.Begin(line);
            continue;
        }
        if (section.type == kNoSection) {
            continue;
        }
        if (!section.Add(line)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to set section data. section[%s], kesterr=0x%04X",
                     section.name, QLIBCErrGet());
            // Dropping also resets the type, so the rest of the section is skipped and the sink
            // never sees it.
            section.Drop();
        }
    }
    // Saved at once, since free and the sink may change errno.
    int errnum = errno;
    free(line);
    // No section line follows the last section, so it is flushed here. This comes before the end
    // check, so the sink may have received sections even when -1 is returned.
    section.Flush(sink);
    return ReadToTheEnd(stream, errnum);
}

int SplitShareConf(FILE *stream, RawShareConf &conf)
{
    conf = RawShareConf();
    // Read whole and cut in place: a file of thousands of shares is cut
    // without a copy per line.
    std::string all;
    char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0) {
        all.append(buffer, got);
    }
    int errnum = errno;
    std::string *into = &conf.preamble;
    size_t start = 0;
    while (start < all.size()) {
        size_t newline = all.find('\n', start);
        // The newline belongs to its line, and a last line without one runs to the end: "a\nb" is
        // cut into bytes 0 to 1 and byte 2.
        size_t end = newline == std::string::npos ? all.size() : newline + 1;
        const char *line = all.data() + start;
        // The reader's test: a NUL ends the line's text.
        const void *nul = memchr(line, '\0', end - start);
        size_t textLength = nul != nullptr ? static_cast<const char *>(nul) - line : end - start;
        if (QLIBCFileIsSectionLine(line, textLength) == 1) {
            RawSection section;
            char name[kNameSize] = {};
            const std::string text(line, textLength);
            // A section whose name cannot be parsed is still added, with an empty name, so its
            // bytes are not lost.
            if (KESTShareParseSectionName(text.c_str(), name, kNameSize) == 0) {
                section.name = name;
            }
            conf.sections.push_back(std::move(section));
            // The push may move the sections in memory, so the pointer is taken again after each
            // one.
            into = &conf.sections.back().text;
        }
        // The whole line is appended, including bytes after a NUL that the section test ignored.
        into->append(line, end - start);
        start = end;
    }
    return ReadToTheEnd(stream, errnum);
}

}  // namespace kest::shares::share
