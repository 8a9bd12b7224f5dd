// The PPPoE client's pap-secrets as another program may leave it, and as the
// PPPoE settings write it. The input is a line, a user name and a password
// (apart by NUL bytes). The line is read for the user; then the account line
// the settings write for them must read back to the password, whenever the
// reader can tell the name's end (no "*" after a blank in it) and the
// password reads back as itself.

#include <string>
#include <vector>

#include "../services/pap_secret_line.h"
#include "../services/pppoe_files.h"
#include "fuzz_support.h"
#include "qlib_str.h"

namespace {

bool IsBlank(char c)
{
    return QLIBIStrIsSpace(static_cast<unsigned char>(c)) != 0;
}

// A text the reader trims to itself: not empty, no blank at either end, not
// in quotes.
bool TrimsToItself(const std::string &text)
{
    return !text.empty() && !IsBlank(text.front()) && !IsBlank(text.back()) &&
           !(text.size() >= 2 && text.front() == '"' && text.back() == '"');
}

bool StarAfterBlank(const std::string &text)
{
    for (size_t star = text.find('*'); star != std::string::npos; star = text.find('*', star + 1)) {
        if (star > 0 && (text[star - 1] == ' ' || text[star - 1] == '\t')) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> fields = kest::fuzz::Fields(data, size, 3);
    const std::string user = fields[1];
    const std::string password = fields[2].substr(0, fields[2].find('\0'));
    const std::string escaped = kest::services::EscapePppoeUser(user);
    KEST_FUZZ_CHECK(kest::services::UnescapePppoeUser(escaped) == user);

    std::string read;
    kest::services::PapSecretLineRead(fields[0].c_str(), escaped, &read);

    // As the settings write it: names and passwords without tabs or line ends.
    if (user.find_first_of("\t\r\n") != std::string::npos ||
        password.find_first_of("\t\r\n") != std::string::npos) {
        return 0;
    }
    const std::string line = escaped + "\t*\t" + password + "\n";
    read = "\x01";
    const bool found = kest::services::PapSecretLineRead(line, escaped, &read);
    if (TrimsToItself(escaped) && !StarAfterBlank(escaped)) {
        KEST_FUZZ_CHECK(found);
        KEST_FUZZ_CHECK(!TrimsToItself(password) || read == password);
    }
    return 0;
}
