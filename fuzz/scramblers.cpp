// The two scramblers read back what stored databases and settings hold: each
// is its own inverse on any bytes, and a scrambled password read from base64
// text unscrambles to the password.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qlib_base64.h"
#include "qlib_bdb.h"
#include "qlib_scramble.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Buf(const Bytes &in)
{
    Bytes out(in.size() + 1, 0xEE);
    size_t size = out.size();
    KEST_FUZZ_CHECK(KESTBufCrypt(in.data(), in.size(), out.data(), &size) == 0);
    KEST_FUZZ_CHECK(size == in.size() && out[in.size()] == 0);
    out.resize(size);
    return out;
}

Bytes Db(const Bytes &in)
{
    DBT dbt = {const_cast<unsigned char *>(in.data()), in.size()};
    Bytes out(in.size() + 1, 0xEE);
    size_t size = out.size();
    KEST_FUZZ_CHECK(QLIBCBdbDbtEncode(&dbt, out.data(), &size) == 0);
    KEST_FUZZ_CHECK(size == in.size() && out[in.size()] == 0);
    out.resize(size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;  // no bytes: the scramblers take no null buffer
    }
    const Bytes in(data, data + size);
    KEST_FUZZ_CHECK(Buf(Buf(in)) == in);
    KEST_FUZZ_CHECK(Db(Db(in)) == in);

    // The text up to its first NUL, as a password.
    const std::string text(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    std::vector<char> scrambled(text.size() + 1, 'x');
    KEST_FUZZ_CHECK(KESTStrCrypt(text.c_str(), scrambled.data(), scrambled.size()) == 0);
    KEST_FUZZ_CHECK(scrambled[text.size()] == '\0');
    KEST_FUZZ_CHECK(KESTStrCrypt(text.c_str(), scrambled.data(), text.size()) == -1);

    std::vector<char> encoded((text.size() + 2) / 3 * 4 + 1);
    KEST_FUZZ_CHECK(QLIBCryptSzEncrypt(text.c_str(), encoded.data(), encoded.size()) ==
                    encoded.data());
    Bytes decoded(text.size() + 3);
    size_t decodedSize = decoded.size();
    KEST_FUZZ_CHECK(KESTEncodingBase64Decode(encoded.data(), strlen(encoded.data()), decoded.data(),
                                             &decodedSize) == 1);
    decoded.resize(decodedSize);
    KEST_FUZZ_CHECK(decodedSize == text.size());
    if (!text.empty()) {
        Bytes plain = Buf(decoded);
        KEST_FUZZ_CHECK(std::string(plain.begin(), plain.end()) == text);
    }
    return 0;
}
