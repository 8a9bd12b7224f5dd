#include "pap_secret_line.h"

#include "qlib_str.h"

namespace {

std::string Trimmed(std::string text)
{
    QLIBCStrTrimSpace(&text[0], nullptr);
    return text.c_str();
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

bool kest::services::PapSecretLineRead(const std::string &line, const std::string &escapedUser,
                                       std::string *password)
{
    size_t star = line[0] == '#' ? std::string::npos : ServerField(line);
    if (star == std::string::npos || Trimmed(line.substr(0, star)) != escapedUser) {
        return false;
    }
    *password = Trimmed(line.substr(star + 1));
    return true;
}
