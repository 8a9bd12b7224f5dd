// The reader of the NFS exports file: lines taken apart into entries.

#include "nfs_exports_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <iterator>

#include "nfs_flavors.h"
#include "nfs_host.h"

namespace kest::shares::nfs {

namespace {

// One byte is left for the closing NUL. ParseLine refuses a longer path, so a path it accepts is
// never cut in a record.
constexpr size_t kPathMax = sizeof(KEST_NFS_EXPORTENT::szPath) - 1;
constexpr size_t kHostMax = KEST_NFS_HOST_SIZE - 1;

// What each byte is to the word splitter, looked up rather than compared.
enum : unsigned char { kWordByte, kBlankByte, kQuoteByte };

// Zero is kWordByte, so only the blanks and the quote need an entry. "#" stays a word byte because
// it matters only at a word's start, where Words tests for it.
struct ByteKinds {
    unsigned char kind[256] = {};
};

constexpr ByteKinds BuildByteKinds()
{
    ByteKinds kinds;
    for (unsigned char blank : {' ', '\t', '\r', '\n', '\f', '\v'}) {
        kinds.kind[blank] = kBlankByte;
    }
    kinds.kind[static_cast<unsigned char>('"')] = kQuoteByte;
    return kinds;
}

constexpr ByteKinds kByteKinds = BuildByteKinds();

unsigned char KindOf(char c)
{
    return kByteKinds.kind[static_cast<unsigned char>(c)];
}

bool IsBlank(char c)
{
    return KindOf(c) == kBlankByte;
}

// Past the word bytes from `i` on. Eight at a time while none of them is
// below '#' (the blanks and the quote are), then one at a time.
size_t WordBytesFrom(std::string_view text, size_t i)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    while (i + 8 <= text.size()) {
        uint64_t bytes;
        memcpy(&bytes, text.data() + i, sizeof bytes);
        // Taking '#' from each byte sets the top bit where the byte was smaller: 0x20 - 0x23 gives
        // 0xFD, while 'a' gives 0x3E. Masking with ~bytes drops bytes that had the top bit
        // already. A borrow can flag a neighbour wrongly, which only sends the block to the slower
        // loop.
        if (((bytes - kOnes * '#') & ~bytes & kHighs) != 0) {
            break;
        }
        i += 8;
    }
    while (i < text.size() && KindOf(text[i]) == kWordByte) {
        ++i;
    }
    return i;
}

// "\ooo" (a byte's three octal digits) becomes the byte; any other
// backslash stays as it is.
std::string Unescape(std::string_view text)
{
    if (text.find('\\') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The first digit stops at 3, so the value fits a byte: "\040" is 0 * 64 + 4 * 8 + 0 = 32,
        // a blank. All three digits must be there, or the backslash is kept.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The words of a line: blank-separated, a word may be quoted (the quotes go),
// "#" at the start of a word ends the line. False for an open quote. A word
// points into the line, or into `unquoted` when it had quotes.
bool Words(std::string_view line, std::vector<std::string_view> &words,
           std::deque<std::string> &unquoted)
{
    words.clear();
    unquoted.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i == line.size() || line[i] == '#') {
            break;
        }
        size_t start = i;
        i = WordBytesFrom(line, i);
        if (i == line.size() || line[i] != '"') {
            words.push_back(line.substr(start, i - start));
            continue;
        }
        // A deque does not move its strings when it grows at the end, so the views of earlier
        // quoted words stay valid.
        std::string &word = unquoted.emplace_back(line.substr(start, i - start));
        while (i < line.size() && !IsBlank(line[i])) {
            if (line[i] == '"') {
                size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos) {
                    return false;
                }
                word.append(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                word += line[i++];
            }
        }
        // Pushed only once the word is whole, since appending could move its bytes away from the
        // view. The word ab"c d"e arrives here as "abc de", and a bare "" as an empty word.
        words.push_back(word);
    }
    return true;
}

// Where the first "(" or ")" from `from` on is (the library's search for
// either of two bytes makes a call per byte).
size_t FirstParenthesis(std::string_view text, size_t from)
{
    if (from >= text.size()) {
        return std::string_view::npos;
    }
    const char *begin = text.data() + from;
    const size_t rest = text.size() - from;
    const auto *close = static_cast<const char *>(memchr(begin, ')', rest));
    const auto *open = static_cast<const char *>(
        memchr(begin, '(', close != nullptr ? static_cast<size_t>(close - begin) : rest));
    const char *first = open != nullptr ? open : close;
    return first != nullptr ? static_cast<size_t>(first - text.data()) : std::string_view::npos;
}

// A text as the C library reads it: up to its first NUL.
std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// A decimal number, "-" allowed, that fits 32 bits.
bool Number(std::string_view text, int32_t &value)
{
    text = UpToNul(text);
    if (text.empty() || !(isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return false;
    }
    // Parsed in 64 bits so that the range is tested before narrowing: 2147483648 is refused, not
    // wrapped. Digits must reach the end of the text, so "12x" fails as well. `value` changes only
    // on success.
    long long parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    if (error != std::errc() || end != text.data() + text.size() || parsed < INT32_MIN ||
        parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// "n" or "n-m" as one pair of ids.
bool Range(std::string_view text, std::vector<int32_t> &pairs)
{
    // The search skips the first byte, which may be a sign: "-5--1" splits at index 2 into -5 and
    // -1.
    size_t dash = text.find('-', 1);
    int32_t low = 0;
    int32_t high = 0;
    if (dash == std::string_view::npos) {
        if (!Number(text, low)) {
            return false;
        }
        high = low;
    } else if (!Number(text.substr(0, dash), low) || !Number(text.substr(dash + 1), high)) {
        return false;
    }
    pairs = {low, high};
    return true;
}

void SetFlag(Entry &entry, int32_t flag, bool on)
{
    entry.flags = on ? (entry.flags | flag) : (entry.flags & ~flag);
}

enum class Key {
    kFlag,
    kMountPoint,
    kAnonUid,
    kAnonGid,
    kFsid,
    kRefer,
    kReplicas,
    kSec,
    kSquashUids,
    kSquashGids
};

// Opposites such as "ro" and "rw" share one bit with different `on`, so whichever comes later in
// the list decides.
struct KnownOption {
    std::string_view name;
    Key key;
    int32_t flag;  // for kFlag: the bit the option sets or clears
    bool on;
};

// The options without a value (matched as a whole), then those with one
// (matched by the text before "=").
constexpr KnownOption kKnownOptions[] = {
    {"ro", Key::kFlag, KEST_NFS_EXP_READONLY, true},
    {"rw", Key::kFlag, KEST_NFS_EXP_READONLY, false},
    {"async", Key::kFlag, KEST_NFS_EXP_ASYNC, true},
    {"sync", Key::kFlag, KEST_NFS_EXP_ASYNC, false},
    {"insecure", Key::kFlag, KEST_NFS_EXP_INSECURE_PORT, true},
    {"secure", Key::kFlag, KEST_NFS_EXP_INSECURE_PORT, false},
    {"root_squash", Key::kFlag, KEST_NFS_EXP_ROOTSQUASH, true},
    {"no_root_squash", Key::kFlag, KEST_NFS_EXP_ROOTSQUASH, false},
    {"all_squash", Key::kFlag, KEST_NFS_EXP_ALLSQUASH, true},
    {"no_all_squash", Key::kFlag, KEST_NFS_EXP_ALLSQUASH, false},
    {"nohide", Key::kFlag, KEST_NFS_EXP_NOHIDE, true},
    {"hide", Key::kFlag, KEST_NFS_EXP_NOHIDE, false},
    {"no_subtree_check", Key::kFlag, KEST_NFS_EXP_NOSUBTREECHECK, true},
    {"subtree_check", Key::kFlag, KEST_NFS_EXP_NOSUBTREECHECK, false},
    {"insecure_locks", Key::kFlag, KEST_NFS_EXP_NOAUTHNLM, true},
    {"no_auth_nlm", Key::kFlag, KEST_NFS_EXP_NOAUTHNLM, true},
    {"secure_locks", Key::kFlag, KEST_NFS_EXP_NOAUTHNLM, false},
    {"auth_nlm", Key::kFlag, KEST_NFS_EXP_NOAUTHNLM, false},
    {"crossmnt", Key::kFlag, KEST_NFS_EXP_CROSSMOUNT, true},
    {"nocrossmnt", Key::kFlag, KEST_NFS_EXP_CROSSMOUNT, false},
    {"no_acl", Key::kFlag, KEST_NFS_EXP_NOACL, true},
    {"noacl", Key::kFlag, KEST_NFS_EXP_NOACL, true},
    {"acl", Key::kFlag, KEST_NFS_EXP_NOACL, false},
    {"mountpoint", Key::kMountPoint, 0, false},
    {"mp", Key::kMountPoint, 0, false},
    {"anonuid", Key::kAnonUid, 0, false},
    {"anongid", Key::kAnonGid, 0, false},
    {"fsid", Key::kFsid, 0, false},
    {"refer", Key::kRefer, 0, false},
    {"replicas", Key::kReplicas, 0, false},
    {"sec", Key::kSec, 0, false},
    {"squash_uids", Key::kSquashUids, 0, false},
    {"squash_gids", Key::kSquashGids, 0, false},
};

// Options are looked up by a hash of their length and three of their
// bytes, in a table of twice as many slots as there are names.
constexpr size_t kOptionSlots = 128;

// Needs at least one byte. For "ro" the sum is 2 * 31 + 114 * 7 + 111 * 3 + 111 = 1304, and 1304 %
// 128 = 24.
constexpr size_t OptionHash(const char *text, size_t length)
{
    const auto byte = [text](size_t i) {
        return static_cast<size_t>(static_cast<unsigned char>(text[i]));
    };
    return (length * 31 + byte(0) * 7 + byte(length - 1) * 3 + byte(length / 2)) % kOptionSlots;
}

// Each slot holds a position in kKnownOptions, or -1 when free. A signed char is wide enough while
// there are at most 128 names.
struct OptionSlots {
    signed char index[kOptionSlots] = {};
};

constexpr OptionSlots BuildOptionSlots()
{
    OptionSlots slots;
    for (size_t i = 0; i < kOptionSlots; ++i) {
        slots.index[i] = -1;
    }
    for (size_t i = 0; i < std::size(kKnownOptions); ++i) {
        size_t at = OptionHash(kKnownOptions[i].name.data(), kKnownOptions[i].name.size());
        // A name whose slot is taken moves on to the next free one. FindOption must step the same
        // way, and at least one slot must stay free, or its search for an unknown name would not
        // end.
        while (slots.index[at] >= 0) {
            at = (at + 1) % kOptionSlots;
        }
        slots.index[at] = static_cast<signed char>(i);
    }
    return slots;
}

constexpr OptionSlots kOptionIndex = BuildOptionSlots();

// The names are short: a loop costs less than a call.
bool SameBytes(const char *a, const char *b, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

const KnownOption *FindOption(std::string_view name)
{
    // An option such as "=5" has an empty name, for which the hash would read outside the text.
    if (name.empty()) {
        return nullptr;
    }
    for (size_t at = OptionHash(name.data(), name.size());; at = (at + 1) % kOptionSlots) {
        int index = kOptionIndex.index[at];
        if (index < 0) {
            return nullptr;
        }
        const std::string_view known = kKnownOptions[index].name;
        if (known.size() == name.size() && SameBytes(known.data(), name.data(), name.size())) {
            return &kKnownOptions[index];
        }
    }
}

void Flavors(std::string_view value, Entry &entry)
{
    entry.flavors.clear();
    for (size_t at = 0; at <= value.size();) {
        size_t colon = value.find(':', at);
        std::string_view name = UpToNul(value.substr(
            at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        const KEST_NFS_FLAVOR *flavor = nullptr;
        for (const KEST_NFS_FLAVOR &known : kFlavors) {
            if (name == known.szName) {
                flavor = &known;
            }
        }
        // With a and b known and x not, "a:x:b:a" leaves a, b: unknown names are dropped and
        // repeats keep their first place.
        if (flavor != nullptr &&
            std::find(entry.flavors.begin(), entry.flavors.end(), flavor) == entry.flavors.end()) {
            entry.flavors.push_back(flavor);
        }
        if (colon == std::string_view::npos) {
            break;
        }
        at = colon + 1;
    }
}

// One option: its name and, after "=", its value (absent without one).
bool ParseOption(std::string_view name, bool hasValue, std::string_view value, Entry &entry)
{
    const KnownOption *known = FindOption(name);
    if (known == nullptr) {
        return true;  // wdelay, no_wdelay and options we have no field for
    }
    if (known->key == Key::kFlag) {
        if (!hasValue) {
            SetFlag(entry, known->flag, known->on);
        }
        return true;
    }
    // Valid with and without a value: the bare form sets hasMountPoint and leaves the text empty,
    // which the writer puts out as plain "mountpoint".
    if (known->key == Key::kMountPoint) {
        entry.hasMountPoint = true;
        entry.mountPoint = value;
        return true;
    }
    if (!hasValue) {
        return true;
    }
    switch (known->key) {
    case Key::kAnonUid:
        return Number(value, entry.anonUid);
    case Key::kAnonGid:
        return Number(value, entry.anonGid);
    case Key::kFsid: {
        int32_t number = 0;
        // "root" skips Number and leaves 0, so it equals fsid=0. Other text that is not a 32-bit
        // number is kept as a UUID, and an empty value fails the line.
        if (value == "root" || Number(value, number)) {
            SetFlag(entry, KEST_NFS_EXP_FSID, true);
            entry.fsid = number;
        } else if (!value.empty()) {
            entry.hasUuid = true;
            entry.uuid = value;
        } else {
            return false;
        }
        return true;
    }
    case Key::kRefer:
    case Key::kReplicas:
        // Both options fill the same two fields, so the later one wins.
        entry.fsLocMethod =
            known->key == Key::kRefer ? KEST_NFS_FSLOC_REFER : KEST_NFS_FSLOC_REPLICA;
        entry.fsLocData = value;
        return true;
    case Key::kSec:
        Flavors(value, entry);
        return true;
    case Key::kSquashUids:
        return Range(value, entry.squashUids);
    case Key::kSquashGids:
        return Range(value, entry.squashGids);
    case Key::kFlag:
    case Key::kMountPoint:
        break;
    }
    return true;
}

}  // namespace

// Splits at commas, and each piece at its first "=", so a value may itself contain "=". In
// "ro,fsid=5" the comma at 2 ends "ro"; the end at 9 acts as a last comma and closes "fsid", with
// its "=" at 7 and the value "5". On false the entry may be partly changed, and the callers drop
// it.
bool ParseOptions(std::string_view options, Entry &entry)
{
    const char *text = options.data();
    const size_t size = options.size();
    size_t start = 0;
    size_t equals = std::string_view::npos;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && text[i] != ',') {
            if (text[i] == '=' && equals == std::string_view::npos) {
                equals = i;
            }
            continue;
        }
        if (i > start) {
            bool hasValue = equals != std::string_view::npos;
            std::string_view name(text + start, (hasValue ? equals : i) - start);
            std::string_view value =
                hasValue ? std::string_view(text + equals + 1, i - equals - 1) : std::string_view();
            if (!ParseOption(name, hasValue, value, entry)) {
                return false;
            }
        }
        start = i + 1;
        equals = std::string_view::npos;
    }
    return true;
}

// Gives the entries of the next line that has some; blank and comment lines are passed over. False
// means the end of the text or a line that did not parse, with failed_ set in the second case.
// After a failure, reading does not resume.
bool ExportsReader::NextEntries(std::vector<Entry> &entries)
{
    entries.clear();
    while (!failed_ && at_ < text_.size()) {
        size_t newline = text_.find('\n', at_);
        std::string_view piece = text_.substr(
            at_, newline == std::string_view::npos ? std::string_view::npos : newline - at_);
        at_ = newline == std::string_view::npos ? text_.size() : newline + 1;
        // A backslash at the end of a line joins the next one to it.
        if (!piece.empty() && piece.back() == '\\' && at_ < text_.size()) {
            // The blank keeps the last word of this line apart from the first of the next. It also
            // makes joined_ non-empty, which marks a line in progress.
            joined_.append(piece.substr(0, piece.size() - 1)).push_back(' ');
            continue;
        }
        if (joined_.empty()) {
            failed_ = !ParseLine(piece, entries);
        } else {
            joined_.append(piece);
            failed_ = !ParseLine(joined_, entries);
            // Cleared only after parsing, because the words point into it; the entries hold their
            // own copies.
            joined_.clear();
        }
        if (!entries.empty()) {
            return true;
        }
    }
    if (!failed_ && !joined_.empty()) {
        failed_ = !ParseLine(joined_, entries);
        joined_.clear();
        return !entries.empty();
    }
    return false;
}

bool ExportsReader::ClientOptions(std::string_view options, bool plain, Entry &entry)
{
    // With "-" options on the line, the result depends on the entry's starting values, so the kept
    // result cannot serve.
    if (!plain) {
        return ParseOptions(options, entry);
    }
    // Equal option text gives an equal result, so it is parsed once for a run of such clients,
    // failures included.
    if (!haveLast_ || options != lastOptions_) {
        lastOptions_.assign(options);
        lastEntry_ = Entry();
        lastParsed_ = ParseOptions(options, lastEntry_);
        haveLast_ = true;
    }
    if (!lastParsed_) {
        return false;
    }
    // What the options set, over an entry that has only the defaults (so
    // texts and lists still empty): every field but the path and host.
    const Entry &last = lastEntry_;
    // A field added to Entry that options can set must be copied here too, or clients on lines
    // without "-" options would lose it.
    entry.flags = last.flags;
    entry.anonUid = last.anonUid;
    entry.anonGid = last.anonGid;
    entry.fsid = last.fsid;
    entry.hasMountPoint = last.hasMountPoint;
    entry.fsLocMethod = last.fsLocMethod;
    entry.hasUuid = last.hasUuid;
    entry.flavors = last.flavors;
    const auto unlessEmpty = [](auto &to, const auto &from) {
        if (!from.empty()) {
            to = from;
        }
    };
    unlessEmpty(entry.squashUids, last.squashUids);
    unlessEmpty(entry.squashGids, last.squashGids);
    unlessEmpty(entry.mountPoint, last.mountPoint);
    unlessEmpty(entry.fsLocData, last.fsLocData);
    unlessEmpty(entry.uuid, last.uuid);
    return true;
}

// Takes the path, then an optional word of "-" defaults, then the clients. For "/srv -ro a(rw) b",
// a starts read-only and turns read-write, while b keeps the default. False leaves `entries` as it
// was.
bool ExportsReader::ParseLine(std::string_view line, std::vector<Entry> &entries)
{
    if (!Words(line, words_, unquoted_)) {
        return false;
    }
    if (words_.empty()) {
        return true;
    }
    Entry defaults;
    defaults.path = Unescape(words_[0]);
    // Checked after unescaping, since "\000" could put a NUL into the path and end it early for
    // users of the record.
    if (defaults.path.empty() || defaults.path.size() > kPathMax ||
        defaults.path.find('\0') != std::string::npos) {
        return false;
    }
    size_t first = 1;
    if (words_.size() > 1 && !words_[1].empty() && words_[1][0] == '-') {
        if (!ParseOptions(words_[1].substr(1), defaults)) {
            return false;
        }
        first = 2;
    }
    // With no client named, the path goes to "*" with the defaults given, if any.
    if (first == words_.size()) {
        defaults.host = "*";
        entries.push_back(std::move(defaults));
        return true;
    }
    // A line's entries count only when all of it parses.
    const size_t before = entries.size();
    for (size_t i = first; i < words_.size(); ++i) {
        std::string_view word = words_[i];
        size_t open = word.find('(');
        std::string_view host = word.substr(0, open);
        bool ok = host.size() <= kHostMax && host.find('\0') == std::string_view::npos;
        if (ok) {
            // The last client takes the defaults by move, as nothing needs them afterwards. The
            // reference holds only until the next emplace_back.
            Entry &entry = i + 1 == words_.size() ? entries.emplace_back(std::move(defaults))
                                                  : entries.emplace_back(defaults);
            entry.host = host;
            // The first parenthesis after the "(" must be the word's last byte, so "a(ro" and
            // "a(ro)(rw)" fail. For "a(ro)", open is 1 and the size 5, which leaves 5 - 1 - 2 = 2
            // bytes, "ro".
            ok =
                HostIsClient(entry.host.c_str()) &&
                (open == std::string_view::npos ||
                 (word.back() == ')' && FirstParenthesis(word, open + 1) == word.size() - 1 &&
                  ClientOptions(word.substr(open + 1, word.size() - open - 2), first == 1, entry)));
        }
        if (!ok) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end());
            return false;
        }
    }
    return true;
}

namespace {

// Every field over a record whose bytes past the path's end are zero.
void FillRecord(Entry &entry, KEST_NFS_EXPORTENT *record)
{
    // The record borrows the entry's strings and arrays, so it is valid only while the entry lives
    // unchanged.
    record->szHost = entry.host.data();
    memcpy(record->szPath, entry.path.c_str(),
           std::min(entry.path.size() + 1, sizeof record->szPath));
    record->szPath[sizeof record->szPath - 1] = '\0';
    record->flags = entry.flags;
    record->anonUid = entry.anonUid;
    record->anonGid = entry.anonGid;
    // Null makes the writer leave the option out. The count is of ids, not pairs: one range counts
    // 2.
    record->pSquashUids = entry.squashUids.empty() ? nullptr : entry.squashUids.data();
    record->nSquashUids = static_cast<int32_t>(entry.squashUids.size());
    record->pSquashGids = entry.squashGids.empty() ? nullptr : entry.squashGids.data();
    record->nSquashGids = static_cast<int32_t>(entry.squashGids.size());
    record->fsid = entry.fsid;
    record->szMountPoint = entry.hasMountPoint ? entry.mountPoint.data() : nullptr;
    record->fsLocMethod = entry.fsLocMethod;
    record->szFsLocData = entry.fsLocData.data();
    record->szUuid = entry.hasUuid ? entry.uuid.data() : nullptr;
    size_t n = 0;
    for (const KEST_NFS_FLAVOR *flavor : entry.flavors) {
        // Flavors beyond KEST_NFS_SEC_MAX are dropped. Slots not filled stay zero, and a null
        // pFlavor ends the list for the writer.
        if (n < KEST_NFS_SEC_MAX) {
            record->secInfo[n++] = {flavor, 0};
        }
    }
}

}  // namespace

void ToRecord(Entry &entry, KEST_NFS_EXPORTENT *record)
{
    *record = KEST_NFS_EXPORTENT{};
    FillRecord(entry, record);
}

// Refills a record without clearing the whole path field each time. `pathBytes` is the length of
// the path already there; it starts at 0 with a zeroed record and must stay with that record.
// After a path of 10 bytes, one of 4 clears bytes 4 to 9.
void RecordInPlace(Entry &entry, KEST_NFS_EXPORTENT *record, size_t &pathBytes)
{
    const size_t length = std::min(entry.path.size(), sizeof record->szPath - 1);
    if (pathBytes > length) {
        memset(record->szPath + length, 0, pathBytes - length);
    }
    pathBytes = length;
    // Everything from flags on is zeroed. A field placed before flags is not, so FillRecord must
    // write it.
    constexpr size_t kAfterPath = offsetof(KEST_NFS_EXPORTENT, flags);
    memset(reinterpret_cast<char *>(record) + kAfterPath, 0, sizeof *record - kAfterPath);
    FillRecord(entry, record);
}

// Returns the state to its defaults but keeps the text's memory for the next file. Reader, record
// and recordPathBytes are replaced together, so no view of the old text and no stale path length
// survives.
void ReaderState::Reset()
{
    std::string room = std::move(text);
    room.clear();
    // The room of a usual file is kept; that of an outsized one is not.
    if (room.capacity() > (1u << 20)) {
        room.shrink_to_fit();
    }
    *this = ReaderState{};
    text = std::move(room);
}

// One state serves the process: KESTNFSExportentSet fills it, KESTNFSExportentGet takes entries
// from it and KESTNFSExportentEnd resets it, so one file can be read at a time. The record handed
// to the caller lives here too.
ReaderState &State()
{
    static ReaderState state;
    return state;
}

}  // namespace kest::shares::nfs
