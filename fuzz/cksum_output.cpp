// The output of cksum as the checksum-list check reads it back from
// /tmp/cksum.tmp: the input is that output, then (after NUL bytes) the CRC and
// the size it is compared with.

#include <string>

#include "fuzz_support.h"
#include "updt_cksum_list.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> fields = kest::fuzz::Fields(data, size, 3);
    kest::fuzz::WriteFile(KEST_CKSUM_OUTPUT, fields[0]);
    int result = KESTCksumOutputCheck(fields[1].c_str(), fields[2].c_str());
    KEST_FUZZ_CHECK(result == 0 || result == KEST_CKSUM_ERR_MISMATCH);
    return 0;
}
