// Settings files that users and other programs write: every reader on any
// content, and every writer on it followed by the reader that must find what
// it wrote. The input is the file, then (after NUL bytes) a key, a value, a
// section name and a line pattern; the file lives in the target's own folder.

#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "support/harness/container_view.h"

namespace {

using kest::test::Hash;
using kest::test::List;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text the readers give back as it was written: no blanks at its ends, no
// enclosing quotes, no line break or NUL, and not empty.
bool ReadsBackAsIs(const std::string &text)
{
    // The length 3 keeps the NUL in the searched set, as a plain literal would end before it. The
    // empty test comes first because front() and back() need a character. The size test lets a
    // lone quote through: it would otherwise count as both the opening and the closing one.
    return !text.empty() && text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
           !IsBlank(text.front()) && !IsBlank(text.back()) &&
           !(text.size() >= 2 && text.front() == '"' && text.back() == '"');
}

// A key the key writers accept that reads back as itself.
bool IsPlainKey(const std::string &key)
{
    // key[0] is looked at only after ReadsBackAsIs has ruled out an empty key.
    return ReadsBackAsIs(key) && key.find('=') == std::string::npos && key[0] != '[' &&
           key[0] != '#' && key[0] != ';';
}

std::string Value(const std::string &file, const std::string &key)
{
    char value[4096];
    int got = QLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, sizeof value, 0);
    // The buffer is used only on a positive result, as it is not initialized. Otherwise a marker
    // text is returned, so that the caller's comparison fails on a value that was not found.
    return got > 0 ? std::string(value) : std::string("\x01(none)");
}

std::string SectionValue(const std::string &file, const std::string &section,
                         const std::string &key)
{
    char value[4096];
    int got =
        QLIBCFileGetSectionValue(file.c_str(), section.c_str(), key.c_str(), value, sizeof value);
    // Success is 0 here, unlike the positive result that Value takes.
    return got == 0 ? std::string(value) : std::string("\x01(none)");
}

// Results are dropped: these calls run for the memory errors they may raise, and what is read back
// is compared in the caller.
void ReadEverything(const std::string &file, const std::string &key, const std::string &section,
                    const std::string &pattern, int flags)
{
    // Buffers of exactly the size given, so that a byte written past one
    // is caught.
    for (int size : {0, 1, 8, 4096}) {
        // Size 0 goes with a null buffer, which only the key reader is given; the line and section
        // readers below run from size 1 up.
        std::unique_ptr<char[]> buffer(size > 0 ? new char[static_cast<size_t>(size)] : nullptr);
        char *value = buffer.get();
        QLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, size, 0);
        QLIBCFileGetKeyValue(file.c_str(), key.c_str(), value, size, 1);
        if (size > 0) {
            QLIBCFileGetLine(file.c_str(), pattern.c_str(), value, size, flags);
            QLIBCFileGetSectionValue(file.c_str(), section.c_str(), key.c_str(), value, size);
        }
    }
    QLIBCFileCheckKeyValue(file.c_str(), key.c_str(), "yes", -1);
    Hash pairs, section_, keys, wantedKeys;
    QLIBCFileGetPair(file.c_str(), &pairs.p);
    QLIBCFileGetSection(file.c_str(), section.c_str(), &section_.p);
    QLIBCFileGetKeys(file.c_str(), nullptr, &keys.p, "=:");
    List wanted;
    QLIBCSzListPush(&wanted.p, key.c_str());
    QLIBCFileGetKeys(file.c_str(), wanted.p, &wantedKeys.p, " \t=");
    List sections, lines;
    QLIBCFileEnumSection(file.c_str(), &sections.p);
    QLIBCFileReadLines(file.c_str(), &lines.p);
    // The line matchers are run on the file's own lines, as the line reader returned them.
    for (int i = 0; i < QLIBCSzListCount(lines.p); ++i) {
        const char *line = QLIBCSzListItem(lines.p, i);
        QLIBCFileLineMatch(line, pattern.c_str(), flags);
        QLIBCFileIsSectionLine(line, strlen(line));
        QLIBCFileMatchSection(line, strlen(line), section.c_str());
        // The key matcher takes a writable pointer, so it gets a copy and the list's line stays
        // untouched.
        std::string copy = line;
        QLIBCFileLineKeyMatch(&copy[0], key.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> fields = kest::fuzz::Fields(data, size, 5);
    const std::string &content = fields[0];
    // Names stop at a NUL as the library sees them.
    const std::string key = fields[1].c_str();
    const std::string value = fields[2].c_str();
    const std::string section = fields[3].c_str();
    const std::string pattern = fields[4].c_str();
    // The flags come from the input's length, so they use up no bytes of the fields and are the
    // same on each run. The low three bits pass as they are: a size of 27 (16 + 8 + 3) gives 3
    // with both named flags added.
    const int flags = static_cast<int>(size & 0x1) | static_cast<int>(size & 0x6) |
                      (size & 0x8 ? QLIB_FILE_MATCH_NOCASE : 0) |
                      (size & 0x10 ? QLIB_FILE_INSERT_AFTER : 0);
    const std::string file = kest::fuzz::ScratchDir() + "/settings.conf";

    kest::fuzz::WriteFile(file, content);
    ReadEverything(file, key, section, pattern, flags);

    const bool plain = IsPlainKey(key) && ReadsBackAsIs(value);
    // The writer stands first in the condition so that it runs on every input; the plain test only
    // decides whether its result is compared.
    if (QLIBCFileSetKeyValue(file.c_str(), key.c_str(), value.c_str(), nullptr) == 1 && plain) {
        KEST_FUZZ_CHECK(Value(file, key) == value);
    }

    // The content is written again so that this step starts from the input and not from what the
    // step before left.
    kest::fuzz::WriteFile(file, content);
    if (QLIBCFileRemoveKey(file.c_str(), key.c_str()) >= 0) {
        // Must hold whenever the removal reports no error, its 0 result included. The null buffer
        // of size 0 asks for the return value alone.
        KEST_FUZZ_CHECK(QLIBCFileGetKeyValue(file.c_str(), key.c_str(), nullptr, 0, 0x1) == 0);
    }

    kest::fuzz::WriteFile(file, content);
    {
        // The key and the pattern may be the same text, which asks for one key to be both set and
        // removed.
        Hash set, remove;
        QLIBCSzHashSetValue(&set.p, key.c_str(), value.c_str());
        QLIBCSzHashSetValue(&remove.p, pattern.c_str(), "");
        QLIBCFileSetKeys(file.c_str(), set.p, remove.p, nullptr);
    }

    kest::fuzz::WriteFile(file, content);
    // A ']' within the name would make the end of its "[name]" header ambiguous.
    const bool plainSection = ReadsBackAsIs(section) && section.find(']') == std::string::npos;
    if (QLIBCFileSetSectionValue(file.c_str(), section.c_str(), key.c_str(), value.c_str(),
                                 "%s=%s\n") == 0 &&
        plain && plainSection) {
        KEST_FUZZ_CHECK(SectionValue(file, section, key) == value);
    }

    kest::fuzz::WriteFile(file, content);
    {
        Hash pairs;
        QLIBCSzHashSetValue(&pairs.p, key.c_str(), value.c_str());
        if (QLIBCFileAddSection(file.c_str(), section.c_str(), pairs.p, nullptr) == 1 && plain &&
            plainSection) {
            KEST_FUZZ_CHECK(SectionValue(file, section, key) == value);
        }
        QLIBCFileSetSection(file.c_str(), section.c_str(), pattern.c_str(), pairs.p, "%s=\"%s\"\n");
    }
    // The file is not reset here, so the removal works on what the two section writers above left
    // in it.
    if (QLIBCFileRemoveSection(file.c_str(), section.c_str()) >= 0 && plainSection) {
        Hash left;
        KEST_FUZZ_CHECK(QLIBCFileGetSection(file.c_str(), section.c_str(), &left.p) == 0);
    }

    kest::fuzz::WriteFile(file, content);
    // A value of 1022 bytes is the longest one checked: with its newline and NUL it takes 1024. An
    // empty pattern is passed as null.
    if (QLIBCFileAddLine(file.c_str(), pattern.empty() ? nullptr : pattern.c_str(), value.c_str(),
                         flags) == 1 &&
        value.size() < 1023) {
        List lines;
        KEST_FUZZ_CHECK(QLIBCFileReadLines(file.c_str(), &lines.p) == 0);
        bool found = false;
        for (int i = 0; i < QLIBCSzListCount(lines.p) && !found; ++i) {
            // The newline is added because the lines read are expected to keep theirs.
            found = QLIBCSzListItem(lines.p, i) == value + "\n";
        }
        KEST_FUZZ_CHECK(found);
    }
    kest::fuzz::WriteFile(file, content);
    QLIBCFileSetLine(file.c_str(), pattern.c_str(), value.empty() ? nullptr : value.c_str(), flags);
    return 0;
}
