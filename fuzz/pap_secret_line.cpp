// The PPPoE client's pap-secrets as another program may leave it, and as the
// PPPoE settings write it. The input is a line, a user name and a password
// (apart by NUL bytes). The line is read for the user; then the account line
// the settings write for them must read back to exactly that password.

#include <string>
#include <vector>

#include "service-control/pap_secret_line.h"
#include "service-control/pppoe_files.h"
#include "fuzz_support.h"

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
    const std::string line = kest::services::PapSecretLineWrite(user, password);
    read = "\x01";
    KEST_FUZZ_CHECK(kest::services::PapSecretLineRead(line, escaped, &read));
    KEST_FUZZ_CHECK(read == password);
    return 0;
}
