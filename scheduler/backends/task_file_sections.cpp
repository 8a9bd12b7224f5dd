#include "task_file_sections.h"

#include <cctype>
#include <cstring>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_str.h"

namespace {

// The line up to a NUL it may hold, as the line readers see it.
std::string_view Text(std::string_view line)
{
    return line.substr(0, line.find('\0'));
}

// The one name QLIBCFileMatchSection matches this line with: "[name]" and
// only white space after. False when there is none, or when the name holds
// a NUL that no asked name can hold.
bool MatchName(std::string_view line, std::string *name)
{
    size_t end = line.size();
    while (end > 0 && isspace(static_cast<unsigned char>(line[end - 1]))) {
        --end;
    }
    if (line[0] != '[' || end < 2 || line[end - 1] != ']') {
        return false;
    }
    name->assign(line.substr(1, end - 2));
    return name->find('\0') == std::string::npos;
}

// The header's name as QLIBCFileEnumSection lists it.
std::string ListedName(std::string_view line)
{
    std::string text(Text(line));
    text.resize(static_cast<size_t>(QLIBCStrTrimSpace(&text[0], nullptr)));
    size_t open = text.find('[');
    size_t close = text.rfind(']');
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

namespace kest::scheduler {

std::string_view TaskFileSections::LineAt(size_t at) const
{
    size_t end = content_.find('\n', at);
    end = end == std::string::npos ? content_.size() : end + 1;
    return std::string_view(content_).substr(at, end - at);
}

int TaskFileSections::Parse(std::string content)
{
    content_ = std::move(content);
    names_.clear();
    firstHeader_.clear();
    std::string name;
    for (size_t at = 0; at < content_.size();) {
        const std::string_view line = LineAt(at);
        at += line.size();
        if (MatchName(line, &name)) {
            firstHeader_.emplace(name, at);
        }
        if (QLIBCFileIsSectionLine(line.data(), line.size()) != 1) {
            continue;
        }
        if (line.size() >= 1024) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        names_.push_back(ListedName(line));
    }
    return 0;
}

int TaskFileSections::Section(const std::string &name, QLIBSZHASH **ppHash) const
{
    QLIBCSzHashClear(*ppHash);
    auto header = firstHeader_.find(name);
    if (header == firstHeader_.end()) {
        return 0;
    }
    // Any line that begins with "[" ends the section, a valid header or not.
    for (size_t at = header->second; at < content_.size() && content_[at] != '[';) {
        const std::string_view line = LineAt(at);
        at += line.size();
        // Split as QLIBCStrSepPair splits: at the first "=", both sides
        // trimmed, a line without one or with an empty key skipped.
        pair_.assign(Text(line));
        size_t equals = pair_.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        pair_[equals] = '\0';
        char *key = &pair_[0];
        char *value = &pair_[equals + 1];
        if (QLIBCStrTrimSpace(key, nullptr) == 0) {
            continue;
        }
        QLIBCStrTrimSpace(value, nullptr);
        if (QLIBCSzHashSetValue(ppHash, key, value) < 0) {
            return -1;
        }
    }
    return QLIBCSzHashCount(*ppHash);
}

}  // namespace kest::scheduler
