// Reading the migration cases (migration_case.h) and laying their trees in the
// root.

#include "migration_case.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "migration_case_names.h"
#include "qlib_base64.h"
#include "qlib_scramble.h"
#include "support/appliance/appliance.h"
#include "support/appliance/zone_files.h"
#include "support/devices/net_devices.h"
#include "support/formats/ring_log.h"

namespace kest::test {

namespace {

const std::vector<std::string> kDefaultWalk = {"before_space_assemble", "before_scemd_start",
                                               "before_network_start", "before_service_start"};

// A file that cannot be opened throws instead of reading as empty, so a caller for whom the file
// is optional has to test for it first. Binary mode keeps the bytes of databases and zone files as
// they are.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Words(const std::string &text)
{
    std::istringstream in(text);
    return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                    std::istream_iterator<std::string>());
}

// The line after its first `count` words.
std::string Rest(const std::string &line, int count)
{
    // Text after the skipped words keeps its inner spacing, which joining the result of Words
    // would lose. For "log 3 failed to exec" and a count of 2, the position goes from 0 to 3, then
    // past the "3" to 5, and the rest starts at 6. A line that ends with its last skipped word
    // gives an empty text.
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) {
            return "";
        }
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? "" : line.substr(at);
}

std::string CurrentForm(const std::string &plain)
{
    // Base64 turns each group of three bytes, full or begun, into four characters, and one more
    // holds the terminator: 4 characters of plain text need 2 * 4 + 1 = 9.
    std::vector<char> encoded((plain.size() + 2) / 3 * 4 + 1);
    if (QLIBCryptSzEncrypt(plain.c_str(), encoded.data(), encoded.size()) == nullptr) {
        throw std::runtime_error("cannot encrypt " + plain);
    }
    return encoded.data();
}

// The first stored form of a scrambled password: every scrambled byte and
// the terminator.
std::string FirstForm(const std::string &plain)
{
    // The extra byte is the terminator that is encoded along. The encoder gets the full size, so
    // 0s among the scrambled bytes are encoded and do not end the text.
    std::string bytes(plain.size() + 1, '\0');
    size_t size = bytes.size();
    if (KESTBufCrypt(plain.data(), plain.size(), &bytes[0], &size) != 0) {
        throw std::runtime_error("cannot scramble " + plain);
    }
    return KESTEncodingBase64EncodeStatic(bytes.data(), bytes.size(), 0);
}

// That form as the first firmware that scrambled passwords wrote it: the
// scrambled text and its terminator, cut before a group of three that begins
// with 0.
std::string OldForm(const std::string &plain)
{
    std::vector<char> scrambled(plain.size() + 1);
    if (KESTStrCrypt(plain.c_str(), scrambled.data(), scrambled.size()) != 0) {
        throw std::runtime_error("cannot scramble " + plain);
    }
    // The length comes from strlen, so it stops at the first 0 the scrambling produced. With a 0
    // as the third of five bytes, the encoder gets 3 bytes here, while FirstForm would pass it all
    // 6.
    return KESTEncodingBase64EncodeString(scrambled.data(), strlen(scrambled.data()) + 1);
}

std::string SqliteDatabase(const std::string &sql)
{
    const std::string path = "/.sandbox/fixture.sqlite";
    // A run whose SQL failed throws before the unlink at the end and leaves its file behind; the
    // next database must not be built on top of it.
    unlink(path.c_str());
    sqlite3 *db = nullptr;
    char *error = nullptr;
    bool made = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    // Both texts belong to SQLite and are gone after the free and the close below, so the message
    // is copied first. The handle is null when SQLite had no memory for it.
    std::string message = error ? error : db ? sqlite3_errmsg(db) : "no memory";
    sqlite3_free(error);
    // Closed on failure too, since a failed open can still hand out a handle, and before the file
    // is read back, so the bytes are those of a finished database.
    sqlite3_close(db);
    if (!made) {
        throw std::runtime_error("SQL of a fixture: " + message);
    }
    std::string bytes = ReadAll(path);
    unlink(path.c_str());
    return bytes;
}

uint32_t Number(const std::string &text)
{
    size_t used = 0;
    // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8. stoul stops at the first
    // character that does not fit, so "12ab" gives 12 with 2 characters used, and the comparison
    // below rejects it. Text with no number at the start makes stoul itself throw.
    unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size()) {
        throw std::runtime_error("not a number: " + text);
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

std::vector<std::string> MigrationCaseNames()
{
    std::vector<std::string> names;
    // The array has no count; a null pointer must end it.
    for (const char *const *name = kMigrationCaseNames; *name != nullptr; ++name) {
        names.push_back(*name);
    }
    return names;
}

MigrationCase ReadMigrationCase(const std::string &name)
{
    MigrationCase c;
    c.name = name;
    c.dir = std::string(KEST_MIGRATION_FIXTURES) + "/" + name;
    c.beforeDir = c.dir + "/before";
    // The case file is optional. A folder without one reads as an empty text and gets the default
    // walks below.
    std::istringstream in(access((c.dir + "/case").c_str(), F_OK) == 0 ? ReadAll(c.dir + "/case")
                                                                       : "");
    int number = 0;
    // Points at where the next expectation goes: what is said of every walk until the first walk
    // line, then the latest walk.
    MigrationCase::Said *said = &c.every;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string &word = words[0];
        // The count includes the leading word itself, which is why the message names one less.
        auto need = [&](size_t count) {
            if (words.size() < count) {
                throw std::runtime_error(name + "/case:" + std::to_string(number) + ": " + word +
                                         " takes " + std::to_string(count - 1) + " words");
            }
        };
        if (word == "walk") {
            need(2);
            // Adding a walk may move the earlier ones in memory and leave the old pointer
            // dangling, so the pointer is set anew right after.
            c.walks.push_back({std::vector<std::string>(words.begin() + 1, words.end()), {}});
            said = &c.walks.back().said;
        } else if (word == "status") {
            need(2);
            said->statusesGiven = true;
            for (size_t i = 1; i < words.size(); ++i) {
                said->statuses.push_back(static_cast<int>(Number(words[i])));
            }
        } else if (word == "log") {
            need(3);
            said->logs.push_back({static_cast<int>(Number(words[1])), Rest(line, 2)});
        } else if (word == "absent") {
            need(2);
            said->absent.push_back(Rest(line, 1));
        } else if (word == "ran") {
            // No word count is demanded: a bare "ran" says that no build ran, and the flag tells
            // that apart from a case that says nothing.
            said->ranGiven = true;
            said->ran.insert(said->ran.end(), words.begin() + 1, words.end());
        } else if (word == "usr") {
            need(2);
            c.usr.push_back(words[1]);
        } else if (word == "mode") {
            need(4);
            // Modes are always read as octal, with or without a leading 0, unlike the numbers that
            // go through Number.
            c.modes.push_back(
                {words[1], words[2], static_cast<unsigned>(std::stoul(words[3], nullptr, 8))});
        } else if (word == "file") {
            need(5);
            c.inputs.push_back({words[1], words[2], words[3], Rest(line, 4)});
        } else if (word == "standin") {
            need(2);
            c.standIns.push_back(words[1]);
        } else if (word == "call") {
            need(2);
            said->callsGiven = true;
            said->calls.push_back(Rest(line, 1));
        } else if (word == "check") {
            need(2);
            c.checks.push_back(
                {std::vector<std::string>(words.begin() + 1, words.end()), false, ""});
        } else if (word == "prints" && !c.checks.empty()) {
            // Applies to the latest check. The flag is set even when no text follows, so empty
            // output can be asked for. A "prints" before any check falls through to the error for
            // unknown words.
            c.checks.back().hasOutput = true;
            c.checks.back().output = Rest(line, 1);
        } else if (word == "zone") {
            need(3);
            c.zones.emplace_back(words[1], words[2]);
        } else if (word == "crond") {
            c.crond = true;
        } else if (word == "hups") {
            need(2);
            said->hupsGiven = true;
            said->hups = static_cast<int>(Number(words[1]));
        } else if (word == "veth") {
            need(2);
            // The address may be missing and is then kept as an empty text.
            c.interfaces.emplace_back(words[1], words.size() > 2 ? words[2] : "");
        } else if (word == "domain-tools") {
            c.domainTools = true;
        } else if (word == "ebox") {
            need(4);
            c.eboxes.push_back({Number(words[1]), words[2], words[3]});
        } else if (word == "hold") {
            need(2);
            c.heldLocks.push_back(words[1]);
        } else if (word == "unmarked") {
            c.unmarked = true;
        } else if (word == "unchanged") {
            c.unchanged = true;
        } else if (word == "before-from") {
            need(2);
            // Redirects just the before tree; expected/ and the files named by "file" lines still
            // come from this case's own folder.
            c.beforeDir = std::string(KEST_MIGRATION_FIXTURES) + "/" + words[1] + "/before";
        } else {
            // An unknown word is an error, so a misspelt expectation cannot drop out of the test
            // unnoticed.
            throw std::runtime_error(name + "/case:" + std::to_string(number) + ": what is " +
                                     word + "?");
        }
    }
    if (c.walks.empty()) {
        // Two equal walks, so the second one meets the tree the first has already migrated.
        c.walks = {{kDefaultWalk, {}}, {kDefaultWalk, {}}};
    }
    // Can be checked only once all lines are read, since statuses said of every walk are matched
    // against walks of different lengths. "status 0 1" with the default walks throws, as those
    // have four events; a walk with statuses of its own is measured by those instead.
    for (size_t i = 0; i < c.walks.size(); ++i) {
        const MigrationCase::Said said = c.ForWalk(i);
        if (said.statusesGiven && said.statuses.size() != c.walks[i].events.size()) {
            throw std::runtime_error(name + "/case: a status for each event of a walk");
        }
    }
    // CaseTree picks modes by comparing this word, so a misspelt tree would match nothing and the
    // mode would be silently ignored.
    for (const MigrationCase::Mode &mode : c.modes) {
        if (mode.tree != "before" && mode.tree != "expected" && mode.tree != "both") {
            throw std::runtime_error(name + "/case: mode of before, expected or both");
        }
    }
    return c;
}

MigrationCase::Said MigrationCase::ForWalk(size_t i) const
{
    const Said &own = walks.at(i).said;
    // Starts from a copy of what holds for every walk, so the case itself stays unchanged. The
    // flags decide about replacing, not whether a list is empty: a walk's bare "ran" overrides a
    // list of builds with an empty one. An index past the last walk throws.
    Said said = every;
    if (own.statusesGiven) {
        said.statusesGiven = true;
        said.statuses = own.statuses;
    }
    // Records and absent texts add up instead: two logs for every walk and one for this walk make
    // three to look for.
    said.logs.insert(said.logs.end(), own.logs.begin(), own.logs.end());
    said.absent.insert(said.absent.end(), own.absent.begin(), own.absent.end());
    if (own.ranGiven) {
        said.ranGiven = true;
        said.ran = own.ran;
    }
    if (own.callsGiven) {
        said.callsGiven = true;
        said.calls = own.calls;
    }
    if (own.hupsGiven) {
        said.hupsGiven = true;
        said.hups = own.hups;
    }
    return said;
}

std::string FillValues(const std::string &content)
{
    std::string out;
    size_t at = 0;
    for (size_t open; (open = content.find("{{", at)) != std::string::npos;) {
        // A value ends at the first "}}", so its text cannot hold that pair. For "a{{crypt:x}}b",
        // open is 1 and close is 10, the value is "crypt:x", and copying goes on at 12 with "b".
        size_t close = content.find("}}", open);
        const std::string value =
            close == std::string::npos ? "" : content.substr(open + 2, close - open - 2);
        std::string filled;
        if (value.rfind("crypt:", 0) == 0) {
            filled = CurrentForm(value.substr(6));
        } else if (value.rfind("crypt-old:", 0) == 0) {
            filled = OldForm(value.substr(10));
        } else if (value.rfind("crypt-first:", 0) == 0) {
            filled = FirstForm(value.substr(12));
        } else {
            // Braces that are unclosed or start no known value are ordinary content. They are
            // copied as they stand and the search resumes right behind them, which also keeps the
            // loop moving.
            out += content.substr(at, open + 2 - at);
            at = open + 2;
            continue;
        }
        out += content.substr(at, open - at) + filled;
        at = close + 2;
    }
    return out + content.substr(at);
}

std::string MakeBinaryInput(const MigrationCase &c, const MigrationCase::Input &input)
{
    const std::string &argument = input.argument;
    // File names are relative to the case's own folder, even when its before tree is borrowed from
    // another case.
    auto caseFile = [&](const std::string &file) { return ReadAll(c.dir + "/" + file); };
    if (input.kind == "zone") {
        // Read from the running system, so the bytes follow the time zone data installed there.
        return ReadAll("/usr/share/zoneinfo/" + argument);
    }
    if (input.kind == "sql") {
        return SqliteDatabase(argument.rfind('@', 0) == 0 ? caseFile(argument.substr(1))
                                                          : argument);
    }
    if (input.kind == "ringlog") {
        return RingLogFromText(caseFile(argument));
    }
    // An unknown kind shows up here, when the tree is built, not while the case file is read.
    throw std::runtime_error(c.name + "/case: no binary input of kind " + input.kind);
}

// The tree of one of the case's folders, as it stands in the root.
FileTree CaseTree(const MigrationCase &c, const std::string &tree)
{
    FileTree entries;
    const std::string dir = tree == "before" ? c.beforeDir : c.dir + "/" + tree;
    // A missing folder counts as an empty tree, to which the "file" lines below can still add
    // entries.
    if (access(dir.c_str(), F_OK) == 0) {
        entries = ReadFileTree(dir, "/");
    }
    // The loop has no step of its own because erasing already yields the next entry. Dropping a
    // ".empty" file leaves its folder's entry in the tree, which is the point of that file.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->first.size() > 7 && it->first.compare(it->first.size() - 7, 7, "/.empty") == 0) {
            it = entries.erase(it);
            continue;
        }
        TreeEntry &entry = it->second;
        if (entry.kind == TreeEntry::kFile) {
            entry.content = FillValues(entry.content);
            // Of the mode on disk only the fact of an execute bit survives, so the result does not
            // depend on how the fixtures were checked out: 0664 becomes 0644 and 0775 becomes
            // 0755.
            entry.mode = (entry.mode & 0111) ? 0755 : 0644;
        } else if (entry.kind == TreeEntry::kDirectory) {
            entry.mode = 0755;
        }
        ++it;
    }
    for (const MigrationCase::Input &input : c.inputs) {
        if (input.tree == tree || input.tree == "both") {
            // Replaces an entry of the same path from the folder. These bytes do not pass through
            // FillValues, so braces in them stay.
            entries[input.path] = {TreeEntry::kFile, 0644, MakeBinaryInput(c, input)};
        }
    }
    // Comes last, because the steps above would put 0755 or 0644 over a mode set earlier. A mode
    // for both trees needs the path in both, or building one of them throws.
    for (const MigrationCase::Mode &mode : c.modes) {
        if (mode.tree == tree || mode.tree == "both") {
            auto found = entries.find(mode.path);
            if (found == entries.end()) {
                throw std::runtime_error(c.name + ": a mode for " + mode.path + ", which " + tree +
                                         " lacks");
            }
            found->second.mode = mode.mode;
        }
    }
    return entries;
}

// The case's folders go in, parents first; folders the sandbox has keep
// their modes.
void Populate(const FileTree &before)
{
    // Nothing is sorted here: a folder is made before its content only because the tree yields it
    // first.
    for (const auto &[path, entry] : before) {
        switch (entry.kind) {
        case TreeEntry::kDirectory:
            if (mkdir(path.c_str(), entry.mode) == 0) {
                // mkdir takes the umask off the mode, so it is set again, but only on a folder
                // made just now.
                chmod(path.c_str(), entry.mode);
            } else if (errno != EEXIST) {
                throw std::runtime_error("mkdir " + path + ": " + strerror(errno));
            }
            break;
        case TreeEntry::kFile:
            WriteFile(path, entry.content, entry.mode);
            break;
        case TreeEntry::kLink:
            // Unlike a folder, a link may not be there already: symlink fails on a path that
            // exists, and the case stops.
            if (symlink(entry.content.c_str(), path.c_str()) != 0) {
                throw std::runtime_error("symlink " + path + ": " + strerror(errno));
            }
            break;
        case TreeEntry::kOther:
            break;
        }
    }
}

void LayCaseRoot(const MigrationCase &c, const FileTree &before)
{
    Populate(before);
    for (const std::string &path : c.standIns) {
        InstallStandIn(path, "");
    }
    if (!c.zones.empty()) {
        InstallZones(c.zones);
    }
    for (const auto &[name, address] : c.interfaces) {
        // Such interfaces come in pairs, so the other end needs a name too: "eth5" gets
        // "peer-eth5". Linux allows 15 characters in an interface name, which leaves 10 for the
        // one in the case.
        AddVeth(name, "peer-" + name, address);
    }
}

}  // namespace kest::test
