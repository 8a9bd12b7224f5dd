#ifndef KEST_BASE_LINE_READER_H
#define KEST_BASE_LINE_READER_H

// Lines of any length, without their "\n"; a last line without one counts,
// a NUL inside a line stays in it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kest::base {

// A stream's lines, one buffer for all of them.
class LineReader {
public:
    explicit LineReader(FILE *stream) : stream_(stream) {}
    ~LineReader() { free(buffer_); }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line, valid until the next call and followed by a NUL (so
    // its data() is a C string too); false at the end or on a read error
    // (Failed() tells which).
    bool Next(std::string_view *line)
    {
        ssize_t length = getline(&buffer_, &size_, stream_);
        if (length < 0) {
            return false;
        }
        size_t size = static_cast<size_t>(length);
        ended_ = size > 0 && buffer_[size - 1] == '\n';
        if (ended_) {
            buffer_[--size] = '\0';
        }
        *line = std::string_view(buffer_, size);
        return true;
    }
    // Whether the last line given had its "\n".
    bool Ended() const { return ended_; }
    // After Next gave false: whether reading stopped short of the end.
    bool Failed() const { return ferror(stream_) != 0; }

private:
    FILE *stream_;
    char *buffer_ = nullptr;
    size_t size_ = 0;
    bool ended_ = false;
};

// The next line from the stream into *line. False at the end, when nothing
// was left.
inline bool ReadLine(FILE *stream, std::string *line)
{
    LineReader reader(stream);
    std::string_view text;
    if (!reader.Next(&text)) {
        line->clear();
        return false;
    }
    line->assign(text.data(), text.size());
    return true;
}

// The lines of a text held whole, as std::getline gives them from a stream
// of it: an empty text has none, and a "\n" at the end starts no line.
class TextLines {
public:
    explicit TextLines(std::string_view text) : rest_(text) {}

    bool Next(std::string_view *line)
    {
        if (rest_.empty()) {
            return false;
        }
        size_t end = rest_.find('\n');
        *line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        return true;
    }

private:
    std::string_view rest_;
};

}  // namespace kest::base

#endif
