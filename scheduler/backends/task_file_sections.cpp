#include "task_file_sections.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_str.h"
#include "qlib_szlist.h"

namespace {

// The line up to a NUL it may hold, as the line readers see it.
std::string Text(const std::string &line)
{
    return std::string(line.c_str());
}

// The one name QLIBCFileMatchSection matches this line with: "[name]" and
// only white space after. False when there is none, or when the name holds
// a NUL that no asked name can hold.
bool MatchName(const std::string &line, std::string *name)
{
    size_t end = line.size();
    while (end > 0 && isspace(static_cast<unsigned char>(line[end - 1]))) {
        --end;
    }
    if (line[0] != '[' || end < 2 || line[end - 1] != ']') {
        return false;
    }
    *name = line.substr(1, end - 2);
    return name->find('\0') == std::string::npos;
}

// The header's name as QLIBCFileEnumSection lists it.
std::string ListedName(const std::string &line)
{
    std::string text = Text(line);
    text.resize(static_cast<size_t>(QLIBCStrTrimSpace(&text[0], nullptr)));
    size_t open = text.find('[');
    size_t close = text.rfind(']');
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

namespace kest::scheduler {

int TaskFileSections::Read(const char *path)
{
    lines_.clear();
    names_.clear();
    firstHeader_.clear();
    std::unique_ptr<FILE, int (*)(FILE *)> in(fopen(path, "re"), fclose);
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    char *buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, in.get())) >= 0) {
        lines_.emplace_back(buffer, static_cast<size_t>(length));
    }
    free(buffer);
    // getline reports a line it has no memory for as neither an error nor
    // the end: a list cut there would lose tasks.
    if (ferror(in.get()) != 0 || feof(in.get()) == 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string &line = lines_[i];
        std::string name;
        if (MatchName(line, &name)) {
            firstHeader_.emplace(name, i);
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
    std::unique_ptr<QLIBSZLIST, void (*)(QLIBSZLIST *)> pair(QLIBCSzListAlloc(512),
                                                             QLIBCSzListFree);
    if (pair == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Any line that begins with "[" ends the section, a valid header or not.
    for (size_t i = header->second + 1; i < lines_.size() && lines_[i][0] != '['; ++i) {
        QLIBSZLIST *list = pair.get();
        QLIBCSzListClear(list);
        // A line that is no pair is skipped: its code is not the caller's.
        const int code = QLIBCErrGet();
        const char *file = QLIBCErrGetFile();
        const int at = QLIBCErrGetLine();
        const bool isPair = QLIBCStrSepPair(Text(lines_[i]).c_str(), &list) == 0;
        QLIBCErrSet(code, file, at);
        pair.release();
        pair.reset(list);
        if (isPair && QLIBCSzHashSetValue(ppHash, QLIBCSzListGet(list, 0),
                                          QLIBCSzListGet(list, 1)) < 0) {
            return -1;
        }
    }
    return QLIBCSzHashCount(*ppHash);
}

}  // namespace kest::scheduler
