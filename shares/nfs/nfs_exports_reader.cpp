// The reader of the NFS exports file: lines taken apart into entries.

#include "nfs_exports_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "nfs_flavors.h"
#include "nfs_host.h"

namespace kest::shares::nfs {

namespace {

constexpr size_t kPathMax = sizeof(KEST_NFS_EXPORTENT::szPath) - 1;
constexpr size_t kHostMax = KEST_NFS_HOST_SIZE - 1;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// "\ooo" (a byte's three octal digits) becomes the byte; any other
// backslash stays as it is.
std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The words of a line: blank-separated, a word may be quoted (the quotes go),
// "#" at the start of a word ends the line. False for an open quote.
bool Words(const std::string &line, std::vector<std::string> &words)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i == line.size() || line[i] == '#') {
            break;
        }
        std::string word;
        while (i < line.size() && !IsBlank(line[i])) {
            if (line[i] == '"') {
                size_t close = line.find('"', i + 1);
                if (close == std::string::npos) {
                    return false;
                }
                word += line.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                word += line[i++];
            }
        }
        words.push_back(word);
    }
    return true;
}

bool Number(const std::string &text, int32_t &value)
{
    if (text.empty() || !(isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// "n" or "n-m" as one pair of ids.
bool Range(const std::string &text, std::vector<int32_t> &pairs)
{
    size_t dash = text.find('-', 1);
    int32_t low = 0;
    int32_t high = 0;
    if (dash == std::string::npos) {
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

struct FlagOption {
    const char *name;
    int32_t flag;
    bool on;
};

constexpr FlagOption kFlagOptions[] = {
    {"ro", KEST_NFS_EXP_READONLY, true},         {"rw", KEST_NFS_EXP_READONLY, false},
    {"async", KEST_NFS_EXP_ASYNC, true},         {"sync", KEST_NFS_EXP_ASYNC, false},
    {"insecure", KEST_NFS_EXP_INSECURE_PORT, true}, {"secure", KEST_NFS_EXP_INSECURE_PORT, false},
    {"root_squash", KEST_NFS_EXP_ROOTSQUASH, true}, {"no_root_squash", KEST_NFS_EXP_ROOTSQUASH, false},
    {"all_squash", KEST_NFS_EXP_ALLSQUASH, true}, {"no_all_squash", KEST_NFS_EXP_ALLSQUASH, false},
    {"nohide", KEST_NFS_EXP_NOHIDE, true},       {"hide", KEST_NFS_EXP_NOHIDE, false},
    {"no_subtree_check", KEST_NFS_EXP_NOSUBTREECHECK, true},
    {"subtree_check", KEST_NFS_EXP_NOSUBTREECHECK, false},
    {"insecure_locks", KEST_NFS_EXP_NOAUTHNLM, true}, {"no_auth_nlm", KEST_NFS_EXP_NOAUTHNLM, true},
    {"secure_locks", KEST_NFS_EXP_NOAUTHNLM, false}, {"auth_nlm", KEST_NFS_EXP_NOAUTHNLM, false},
    {"crossmnt", KEST_NFS_EXP_CROSSMOUNT, true}, {"nocrossmnt", KEST_NFS_EXP_CROSSMOUNT, false},
    {"no_acl", KEST_NFS_EXP_NOACL, true},        {"noacl", KEST_NFS_EXP_NOACL, true},
    {"acl", KEST_NFS_EXP_NOACL, false},
};

bool ParseOption(const std::string &option, Entry &entry)
{
    for (const FlagOption &known : kFlagOptions) {
        if (option == known.name) {
            SetFlag(entry, known.flag, known.on);
            return true;
        }
    }
    size_t equals = option.find('=');
    std::string key = option.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (key == "mountpoint" || key == "mp") {
        entry.hasMountPoint = true;
        entry.mountPoint = value;
    } else if (equals == std::string::npos) {
        return true;  // wdelay, no_wdelay and options we have no field for
    } else if (key == "anonuid") {
        return Number(value, entry.anonUid);
    } else if (key == "anongid") {
        return Number(value, entry.anonGid);
    } else if (key == "fsid") {
        int32_t number = 0;
        if (value == "root" || Number(value, number)) {
            SetFlag(entry, KEST_NFS_EXP_FSID, true);
            entry.fsid = number;
        } else if (!value.empty()) {
            entry.hasUuid = true;
            entry.uuid = value;
        } else {
            return false;
        }
    } else if (key == "refer" || key == "replicas") {
        entry.fsLocMethod = key == "refer" ? KEST_NFS_FSLOC_REFER : KEST_NFS_FSLOC_REPLICA;
        entry.fsLocData = value;
    } else if (key == "sec") {
        entry.flavors.clear();
        for (size_t at = 0; at <= value.size();) {
            size_t colon = value.find(':', at);
            std::string name = value.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            const KEST_NFS_FLAVOR *flavor = FlavorOfName(name.c_str());
            bool seen = false;
            for (const KEST_NFS_FLAVOR *had : entry.flavors) {
                seen = seen || had == flavor;
            }
            if (flavor != nullptr && !seen) {
                entry.flavors.push_back(flavor);
            }
            if (colon == std::string::npos) {
                break;
            }
            at = colon + 1;
        }
    } else if (key == "squash_uids") {
        return Range(value, entry.squashUids);
    } else if (key == "squash_gids") {
        return Range(value, entry.squashGids);
    }
    return true;
}

}  // namespace

bool ParseOptions(const std::string &options, Entry &entry)
{
    for (size_t at = 0; at <= options.size();) {
        size_t comma = options.find(',', at);
        std::string option = options.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!option.empty() && !ParseOption(option, entry)) {
            return false;
        }
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    return true;
}

bool ExportsReader::Parse(const std::string &text)
{
    std::string line;
    for (size_t at = 0; at < text.size();) {
        size_t newline = text.find('\n', at);
        std::string piece = text.substr(at, newline == std::string::npos ? std::string::npos : newline - at);
        at = newline == std::string::npos ? text.size() : newline + 1;
        // A backslash at the end of a line joins the next one to it.
        if (!piece.empty() && piece.back() == '\\' && at < text.size()) {
            piece.back() = ' ';
            line += piece;
            continue;
        }
        line += piece;
        if (!ParseLine(line)) {
            return false;
        }
        line.clear();
    }
    return line.empty() || ParseLine(line);
}

bool ExportsReader::ParseLine(const std::string &line)
{
    std::vector<std::string> words;
    if (!Words(line, words)) {
        return false;
    }
    if (words.empty()) {
        return true;
    }
    Entry defaults;
    defaults.path = Unescape(words[0]);
    if (defaults.path.empty() || defaults.path.size() > kPathMax ||
        defaults.path.find('\0') != std::string::npos) {
        return false;
    }
    size_t first = 1;
    if (words.size() > 1 && words[1][0] == '-') {
        if (!ParseOptions(words[1].substr(1), defaults)) {
            return false;
        }
        first = 2;
    }
    if (first == words.size()) {
        Entry entry = defaults;
        entry.host = "*";
        entries_.push_back(entry);
        return true;
    }
    // A line's entries count only when all of it parses.
    std::vector<Entry> lineEntries;
    for (size_t i = first; i < words.size(); ++i) {
        const std::string &word = words[i];
        size_t open = word.find('(');
        Entry entry = defaults;
        entry.host = word.substr(0, open);
        if (entry.host.size() > kHostMax || entry.host.find('\0') != std::string::npos ||
            !HostIsClient(entry.host.c_str())) {
            return false;
        }
        if (open != std::string::npos) {
            if (word.back() != ')' || word.find_first_of("()", open + 1) != word.size() - 1 ||
                !ParseOptions(word.substr(open + 1, word.size() - open - 2), entry)) {
                return false;
            }
        }
        lineEntries.push_back(entry);
    }
    entries_.insert(entries_.end(), lineEntries.begin(), lineEntries.end());
    return true;
}

void ToRecord(Entry &entry, KEST_NFS_EXPORTENT *record)
{
    *record = KEST_NFS_EXPORTENT{};
    record->szHost = entry.host.data();
    memcpy(record->szPath, entry.path.c_str(), std::min(entry.path.size() + 1, sizeof record->szPath));
    record->szPath[sizeof record->szPath - 1] = '\0';
    record->flags = entry.flags;
    record->anonUid = entry.anonUid;
    record->anonGid = entry.anonGid;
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
        if (n < KEST_NFS_SEC_MAX) {
            record->secInfo[n++] = {flavor, 0};
        }
    }
}

ReaderState &State()
{
    static ReaderState state;
    return state;
}

}  // namespace kest::shares::nfs
