#include "pap_secret_line.h"

#include <vector>

#include "pppoe_files.h"
#include "qlib_str.h"

namespace {

std::string Trimmed(std::string text)
{
    QLIBCStrTrimSpace(&text[0], nullptr);
    return text.c_str();
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string Quoted(const std::string &text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '#') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

// The words of a line as pppd splits them; false for a line that does not
// end where pppd would end it (an open quote, a backslash before the end).
bool Words(const std::string &line, std::vector<std::string> *words)
{
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            return true;
        }
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
            if (line[i] == '\\') {
                if (++i == line.size() || line[i] == '\n') {
                    return false;
                }
                word += line[i];
            } else if (line[i] == '"') {
                quoted = !quoted;
            } else if (quoted && line[i] == '\n') {
                return false;
            } else {
                word += line[i];
            }
        }
        if (quoted) {
            return false;
        }
        words->push_back(word);
    }
    return true;
}

// The server field "*" of an account line: a "*" with blanks on both sides,
// so that a "*" inside the user name does not end it.
size_t ServerField(const std::string &line)
{
    for (size_t star = line.find('*'); star != std::string::npos; star = line.find('*', star + 1)) {
        bool blankBefore = star > 0 && (line[star - 1] == ' ' || line[star - 1] == '\t');
        bool blankAfter = star + 1 < line.size() && QLIBIStrIsSpace(line[star + 1]);
        if (blankBefore && blankAfter) {
            return star;
        }
    }
    return std::string::npos;
}

}  // namespace

std::string kest::services::PapSecretLineWrite(const std::string &user, const std::string &password)
{
    return Quoted(user) + "\t*\t" + Quoted(password) + "\n";
}

bool kest::services::PapSecretLineRead(const std::string &line, const std::string &escapedUser,
                                       std::string *password)
{
    if (line.empty() || line[0] == '#') {
        return false;
    }
    std::vector<std::string> words;
    if (Words(line, &words) && words.size() == 3 && words[1] == "*") {
        if (words[0] != UnescapePppoeUser(escapedUser)) {
            return false;
        }
        *password = words[2];
        return true;
    }
    size_t star = ServerField(line);
    if (star == std::string::npos || Trimmed(line.substr(0, star)) != escapedUser) {
        return false;
    }
    *password = Trimmed(line.substr(star + 1));
    return true;
}
