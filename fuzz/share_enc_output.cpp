// What the encryption code reads of outside text: the unwrap tool's output
// (its passphrase line) and the names in the key folder that may be a
// share's key backups. Input: the output, then a file name and a share
// name, separated by NULs.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encryption/share_enc_keys.h"
#include "encryption/share_enc_wrap.h"
#include "fuzz_support.h"

using namespace kest::shares::enc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> fields = kest::fuzz::Fields(data, size, 3);
    std::string passphrase;
    if (PassphraseOfOutput(fields[0].c_str(), &passphrase)) {
        // A line of the output: no newline in it, never empty, and shorter
        // than the output.
        KEST_FUZZ_CHECK(!passphrase.empty());
        KEST_FUZZ_CHECK(passphrase.find('\n') == std::string::npos);
        KEST_FUZZ_CHECK(passphrase.size() + 2 <= strlen(fields[0].c_str()));
    }
    const std::string name = fields[1].substr(0, 4096);
    if (IsKeyBackupOf(name.c_str(), fields[2].c_str())) {
        KEST_FUZZ_CHECK(name.find('@') != std::string::npos);
    }
    return 0;
}
