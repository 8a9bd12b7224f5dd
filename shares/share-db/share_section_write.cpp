// Writing the smb.conf sections of a share record, made as one text and
// written with one call, and of a reserved section, line by line.

#include "share_section_write.h"

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "qlib_err.h"
#include "qlib_log.h"
#include "share-records/share_record.h"
#include "text_lines.h"

namespace kest::shares::share {

namespace {

// A section is made as one text and written with one call: a regeneration
// writes every share's. Keys and fixed values go in with their lengths.
class SectionText {
public:
    // Up to 640 bytes the text is not regrown; a longer section still fits, as the string grows.
    SectionText() { text_.reserve(640); }

    // An array's size counts its NUL, so n - 1 bytes go in: "]\n" is 3 bytes and adds 2. This is
    // for literals only: a char buffer would go in at its full size, so guest and writeable go
    // through Text, which stops at the NUL.
    template <size_t n>
    SectionText &operator<<(const char (&literal)[n])
    {
        text_.append(literal, n - 1);
        return *this;
    }
    SectionText &operator<<(std::string_view text)
    {
        text_.append(text);
        return *this;
    }
    // A text of the record.
    SectionText &Text(const char *text)
    {
        text_.append(text);
        return *this;
    }
    const std::string &Made() const { return text_; }

private:
    std::string text_;
};

std::string_view YesNo(bool yes)
{
    return yes ? std::string_view("yes") : std::string_view("no");
}

// "nobody" around the list keeps the line valid when the list is empty.
void ListLine(SectionText &out, std::string_view key, const char *list)
{
    out << "\t" << key << "=nobody,";
    out.Text(list) << (list[0] != '\0' ? std::string_view(",") : std::string_view()) << "nobody\n";
}

// Writes browseable and encryption together, since the encryption word also carries the browseable
// setting. A locked share gets browseable=no whatever the record says, and its setting is kept as
// "show" for 1 or "no" otherwise; a share that is not locked gets "yes" or "hide".
void Encryption(SectionText &out, const KESTSHARE &share)
{
    if ((share.flags & KEST_SHARE_ENC_MASK) == KEST_SHARE_ENC_LOCKED) {
        out << "\tbrowseable=no\n"
            << "\tencryption="
            << (share.browseable == 1 ? std::string_view("show") : std::string_view("no")) << "\n";
    } else {
        out << "\tbrowseable=" << YesNo(share.browseable == 1) << "\n"
            << "\tencryption="
            << (share.browseable == 1 ? std::string_view("yes") : std::string_view("hide")) << "\n";
    }
    if (share.flags & KEST_SHARE_AUTODECRYPT) {
        out << "\tautodecrypt=yes\n";
    }
    // Any key length but 16 is written as 32.
    out << "\tlenEncKey="
        << (share.cbEncKey == 16 ? std::string_view("16") : std::string_view("32")) << "\n";
}

// The "\tkey=yes\n" and "\tkey=no\n" lines of the attribute and FTP keys,
// made once.
struct YesNoLines {
    // Both arrays hold the attribute keys first, then the FTP keys. WriteShareSection runs one
    // index through them in that order, so the two must change together.
    std::string yes[std::size(kAttributeKeys) + std::size(kFtpKeys)];
    std::string no[std::size(kAttributeKeys) + std::size(kFtpKeys)];

    YesNoLines()
    {
        size_t i = 0;
        for (const KeyBit &key : kAttributeKeys) {
            Set(i++, key.key);
        }
        for (const KeyBit &key : kFtpKeys) {
            Set(i++, key.key);
        }
    }

private:
    void Set(size_t i, const char *key)
    {
        yes[i] = std::string("\t") + key + "=yes\n";
        no[i] = std::string("\t") + key + "=no\n";
    }
};

// The lines are built on the first call and kept for the process; a static local is built once
// even when threads make that call together.
const YesNoLines &KeyLines()
{
    static const YesNoLines lines;
    return lines;
}

// The stream's error mark stays set until it is cleared, so one test after the last write also
// catches an earlier write that failed. Bytes still in the stream's buffer can fail later, at the
// flush or close.
int WriteFailed(FILE *out)
{
    if (ferror(out)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}

}  // namespace

// Puts the names into a hash as keys, which drops repeats, and rebuilds the list from the keys:
// "bob,amy,bob" keeps one bob and one amy. Empty fields fall out. The list is cleared only once
// the keys are in hand, so on -1 it is unchanged.
int RemoveSameUsers(std::string &list)
{
    if (list.empty()) {
        return 0;
    }
    // One name is its own list.
    if (list.find(',') == std::string::npos) {
        return 1;
    }
    std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)> names(QLIBCSzHashAlloc(1024),
                                                                  QLIBCSzHashFree);
    std::unique_ptr<QLIBSZLIST, decltype(&QLIBCSzListFree)> keys(QLIBCSzListAlloc(512),
                                                                 QLIBCSzListFree);
    if (!names || !keys) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (const std::string &name : kest::core::Split(list, ",", kest::core::EmptyFields::kKeep)) {
        if (name.empty()) {
            continue;
        }
        // The call takes the pointer's address and can change it, so ownership is given up before
        // and taken back after; otherwise the unique_ptr could free a block that is no longer the
        // hash. The key list below is handed over the same way.
        QLIBSZHASH *raw = names.release();
        int set = QLIBCSzHashSetValue(&raw, name.c_str(), "1");
        names.reset(raw);
        if (set < 0) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    QLIBSZLIST *rawKeys = keys.release();
    int count = QLIBCSzHashEnumKey(names.get(), &rawKeys);
    keys.reset(rawKeys);
    if (count < 0) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    list.clear();
    for (int i = 0; i < count; ++i) {
        list += (i > 0 ? "," : "") + std::string(QLIBCSzListItem(keys.get(), i));
    }
    return 1;
}

// Makes the whole section in memory and writes it as the last step, so a record refused on the way
// leaves nothing of itself in the file.
int WriteShareSection(FILE *out, const KESTSHARE &share)
{
    // A record that KESTShareAlloc would refuse never reaches the file: its
    // texts could add sections or keys of their own.
    int refused = TemplateError(&share);
    if (refused != 0) {
        QLIB_ERR_SET(refused);
        return -1;
    }
    // The valid users are the read and write lists joined, with a comma only when both have names:
    // "amy" and "bob,amy" join to "amy,bob,amy", and RemoveSameUsers then keeps each name once.
    std::string valid = share.szReadList;
    if (share.szReadList[0] != '\0' && share.szWriteList[0] != '\0') {
        valid += ",";
    }
    valid += share.szWriteList;
    if (RemoveSameUsers(valid) < 0) {
        return -1;
    }
    char guest[32];
    char writeable[32];
    if (ShareFTypeSetToConf(share.accessType, guest, writeable, sizeof guest, sizeof writeable) !=
        0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d ShareFTypeSetToConf() failed! kesterror=0x%04X, session[%s], fType=%d",
                 QLIBCErrGet(), share.szName, share.accessType);
        return -1;
    }
    SectionText text;
    text << "[";
    text.Text(share.szName) << "]\n";
    // A forbidden share shuts out the group users by a fixed "invalid users" line, and the
    // record's own list goes under "forbidden" instead.
    if (share.flags & KEST_SHARE_FORBIDDEN) {
        ListLine(text, "forbidden", share.szInvalidUsers);
        text << "\tinvalid users=nobody,@users,nobody\n";
    } else {
        ListLine(text, "invalid users", share.szInvalidUsers);
    }
    ListLine(text, "valid users", valid.c_str());
    text << "\tcomment=\"";
    text.Text(share.szComment) << "\"\n\tpath=";
    text.Text(share.szPath) << "\n\tguest ok=";
    text.Text(guest) << "\n";
    // Encryption writes the browseable line itself, so it appears once in either branch.
    if (share.flags & KEST_SHARE_ENC_DECRYPTED) {
        Encryption(text, share);
    } else {
        text << "\tbrowseable=" << YesNo(share.browseable == 1) << "\n";
    }
    const YesNoLines &lines = KeyLines();
    size_t line = 0;
    for (const KeyBit &attribute : kAttributeKeys) {
        text << ((share.flags & attribute.bit) ? lines.yes[line] : lines.no[line]);
        ++line;
    }
    for (const KeyBit &ftp : kFtpKeys) {
        text << ((static_cast<uint32_t>(share.ftpRestrict) & ftp.bit) ? lines.yes[line]
                                                                      : lines.no[line]);
        ++line;
    }
    ListLine(text, "read list", share.szReadList);
    ListLine(text, "write list", share.szWriteList);
    text << "\twriteable=";
    text.Text(writeable) << "\n";
    fwrite(text.Made().data(), 1, text.Made().size(), out);
    return WriteFailed(out);
}

// Spaces and tabs are dropped and letters lowered before comparing, so "Guest OK" becomes
// "guestok"; a new entry in kWritten must be spelled that way to match. The cast to unsigned char
// is needed because tolower is not defined for negative values other than EOF.
bool IsShareSectionKey(std::string_view key)
{
    std::string name;
    for (char c : key) {
        if (c != ' ' && c != '\t') {
            name.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
        }
    }
    // What WriteShareSection writes, and the synonyms that set the same.
    static const char *const kWritten[] = {
        "invalidusers", "forbidden",   "validusers", "comment",    "path",
        "directory",    "guestok",     "public",     "browseable", "browsable",
        "encryption",   "autodecrypt", "lenenckey",  "readlist",   "writelist",
        "writeable",    "writable",    "writeok",    "readonly",
    };
    for (const char *written : kWritten) {
        if (name == written) {
            return true;
        }
    }
    // A table's key loses only its spaces here, so it must be lower case in the table to match the
    // lowered name.
    auto same = [&name](const char *written) {
        std::string bare;
        for (const char *c = written; *c != '\0'; ++c) {
            if (*c != ' ') {
                bare.push_back(*c);
            }
        }
        return name == bare;
    };
    for (const KeyBit &attribute : kAttributeKeys) {
        if (same(attribute.key)) {
            return true;
        }
    }
    for (const KeyBit &ftp : kFtpKeys) {
        if (same(ftp.key)) {
            return true;
        }
    }
    return false;
}

// The items are checked for line breaks before the first byte is written: a break inside an item
// would start a line of its own in the file, and a refused section must leave nothing behind.
int WriteReservedSection(FILE *out, const QLIBSZLIST &section)
{
    int count = QLIBCSzListCount(&section);
    for (int i = 0; i < count; ++i) {
        if (HasLineBreak(QLIBCSzListItem(&section, i))) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    if (count < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // An item the list does not hold reads as empty, never as a null text.
    auto item = [&section](int i) {
        const char *text = QLIBCSzListItem(&section, i);
        return text != nullptr ? text : "";
    };
    fprintf(out, "[%s]\n", item(0));
    for (int i = 1; i < count; ++i) {
        fprintf(out, "\t%s\n", item(i));
    }
    return WriteFailed(out);
}

}  // namespace kest::shares::share
