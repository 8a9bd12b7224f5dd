#include "migration_case.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "migration_case_names.h"
#include "qlib_base64.h"
#include "qlib_scramble.h"

namespace kest::test {

namespace {

const std::vector<std::string> kDefaultWalk = {"before_space_assemble", "before_scemd_start",
                                               "before_network_start", "before_service_start"};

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
    return std::vector<std::string>(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());
}

// The line after its first `count` words.
std::string Rest(const std::string &line, int count)
{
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
    return KESTEncodingBase64EncodeString(scrambled.data(), strlen(scrambled.data()) + 1);
}

std::string SqliteDatabase(const std::string &sql)
{
    const std::string path = "/.sandbox/fixture.sqlite";
    unlink(path.c_str());
    sqlite3 *db = nullptr;
    char *error = nullptr;
    bool made = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    std::string message = error ? error : db ? sqlite3_errmsg(db) : "no memory";
    sqlite3_free(error);
    sqlite3_close(db);
    if (!made) {
        throw std::runtime_error("SQL of a fixture: " + message);
    }
    std::string bytes = ReadAll(path);
    unlink(path.c_str());
    return bytes;
}

void PutLE(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

uint32_t Number(const std::string &text)
{
    size_t used = 0;
    unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size()) {
        throw std::runtime_error("not a number: " + text);
    }
    return static_cast<uint32_t>(value);
}

// A record of the binary ring log from its fields: level, time, event id,
// user and up to four arguments, separated by tabs.
std::string RingRecord(const std::vector<std::string> &fields)
{
    if (fields.size() < 4 || fields.size() > 8) {
        throw std::runtime_error("a ring log record has 4 to 8 fields");
    }
    std::vector<std::string> texts(6);  // text 1 (unused), user, arguments 1-4
    texts[1] = fields[3];
    for (size_t i = 4; i < fields.size(); ++i) {
        texts[i - 2] = fields[i];
    }
    std::string body;
    PutLE(body, Number(fields[0]), 2);
    PutLE(body, Number(fields[1]), 4);
    PutLE(body, static_cast<uint32_t>(texts[0].size()), 2);
    PutLE(body, static_cast<uint32_t>(texts[1].size()), 2);
    PutLE(body, Number(fields[2]), 4);
    for (size_t i = 2; i < 6; ++i) {
        PutLE(body, static_cast<uint32_t>(texts[i].size()), 2);
    }
    for (const std::string &text : texts) {
        body += text;
    }
    return body;
}

std::string FromHex(const std::string &hex)
{
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex text " + hex);
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The text form: a record per line (tab-separated fields, see RingRecord),
// oldest first; "body HEX" gives a record's body byte for byte; "wrap N" puts
// the oldest N records at the end of the file, after the newest ones.
std::string RingLog(const std::string &text)
{
    std::vector<std::string> records;
    size_t wrap = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> words = Words(line);
        if (words.empty()) {
            continue;
        }
        std::string body;
        if (words[0] == "wrap" && words.size() == 2) {
            wrap = Number(words[1]);
            continue;
        }
        if (words[0] == "body" && words.size() == 2) {
            body = FromHex(words[1]);
        } else {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) {
                fields.push_back(field);
            }
            body = RingRecord(fields);
        }
        std::string record;
        PutLE(record, static_cast<uint32_t>(body.size() + 2), 2);
        records.push_back(record + body);
    }
    if (wrap > records.size()) {
        throw std::runtime_error("wrap beyond the records");
    }
    std::string newest;
    std::string oldest;
    for (size_t i = 0; i < records.size(); ++i) {
        (i < wrap ? oldest : newest) += records[i];
    }
    const uint32_t end = static_cast<uint32_t>(16 + newest.size());
    // A wrapped ring has stale bytes between its end and its start; a run of
    // records ends at a length of 0.
    const std::string gap = wrap > 0 ? std::string(2, '\0') : "";
    const uint32_t start = wrap > 0 ? static_cast<uint32_t>(end + gap.size()) : 16;
    std::string file(8, '\0');
    PutLE(file, start, 4);
    PutLE(file, end, 4);
    return file + newest + gap + oldest;
}

}  // namespace

std::vector<std::string> MigrationCaseNames()
{
    std::vector<std::string> names;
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
    std::istringstream in(access((c.dir + "/case").c_str(), F_OK) == 0 ? ReadAll(c.dir + "/case") : "");
    int number = 0;
    MigrationCase::Said *said = &c.every;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string &word = words[0];
        auto need = [&](size_t count) {
            if (words.size() < count) {
                throw std::runtime_error(name + "/case:" + std::to_string(number) + ": " + word + " takes " +
                                         std::to_string(count - 1) + " words");
            }
        };
        if (word == "walk") {
            need(2);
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
            said->ranGiven = true;
            said->ran.insert(said->ran.end(), words.begin() + 1, words.end());
        } else if (word == "usr") {
            need(2);
            c.usr.push_back(words[1]);
        } else if (word == "mode") {
            need(4);
            c.modes.push_back({words[1], words[2], static_cast<unsigned>(std::stoul(words[3], nullptr, 8))});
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
            c.checks.push_back({std::vector<std::string>(words.begin() + 1, words.end()), false, ""});
        } else if (word == "prints" && !c.checks.empty()) {
            c.checks.back().hasOutput = true;
            c.checks.back().output = Rest(line, 1);
        } else if (word == "unmarked") {
            c.unmarked = true;
        } else if (word == "unchanged") {
            c.unchanged = true;
        } else if (word == "before-from") {
            need(2);
            c.beforeDir = std::string(KEST_MIGRATION_FIXTURES) + "/" + words[1] + "/before";
        } else {
            throw std::runtime_error(name + "/case:" + std::to_string(number) + ": what is " + word + "?");
        }
    }
    if (c.walks.empty()) {
        c.walks = {{kDefaultWalk, {}}, {kDefaultWalk, {}}};
    }
    for (size_t i = 0; i < c.walks.size(); ++i) {
        const MigrationCase::Said said = c.ForWalk(i);
        if (said.statusesGiven && said.statuses.size() != c.walks[i].events.size()) {
            throw std::runtime_error(name + "/case: a status for each event of a walk");
        }
    }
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
    Said said = every;
    if (own.statusesGiven) {
        said.statusesGiven = true;
        said.statuses = own.statuses;
    }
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
    return said;
}

std::string FillValues(const std::string &content)
{
    std::string out;
    size_t at = 0;
    for (size_t open; (open = content.find("{{", at)) != std::string::npos;) {
        size_t close = content.find("}}", open);
        const std::string value = close == std::string::npos ? "" : content.substr(open + 2, close - open - 2);
        std::string filled;
        if (value.rfind("crypt:", 0) == 0) {
            filled = CurrentForm(value.substr(6));
        } else if (value.rfind("crypt-old:", 0) == 0) {
            filled = OldForm(value.substr(10));
        } else if (value.rfind("crypt-first:", 0) == 0) {
            filled = FirstForm(value.substr(12));
        } else {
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
    auto caseFile = [&](const std::string &file) { return ReadAll(c.dir + "/" + file); };
    if (input.kind == "zone") {
        return ReadAll("/usr/share/zoneinfo/" + argument);
    }
    if (input.kind == "sql") {
        return SqliteDatabase(argument.rfind('@', 0) == 0 ? caseFile(argument.substr(1)) : argument);
    }
    if (input.kind == "ringlog") {
        return RingLog(caseFile(argument));
    }
    throw std::runtime_error(c.name + "/case: no binary input of kind " + input.kind);
}

}  // namespace kest::test
