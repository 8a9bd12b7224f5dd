// Base64 text from settings files: the decoder never writes past the room it
// is given, a smaller room gives a prefix of the same bytes, and any bytes
// come back from their encoding.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "qlib_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);

    std::vector<unsigned char> whole(size + 1);
    size_t wholeSize = whole.size();
    int valid = KESTEncodingBase64Decode(text, size, whole.data(), &wholeSize);
    KEST_FUZZ_CHECK(wholeSize <= size);
    KEST_FUZZ_CHECK(!valid || wholeSize <= (size + 3) / 4 * 3);

    size_t room = size > 0 ? data[0] % (wholeSize + 1) : 0;
    // Exactly the room, so that a byte written past it is caught.
    std::unique_ptr<unsigned char[]> part(new unsigned char[room]);
    size_t partSize = room;
    KESTEncodingBase64Decode(text, size, part.get(), &partSize);
    KEST_FUZZ_CHECK(partSize <= room && partSize <= wholeSize);
    KEST_FUZZ_CHECK(std::equal(part.get(), part.get() + partSize, whole.begin()));

    std::vector<char> encoded((size + 2) / 3 * 4 + 1);
    KEST_FUZZ_CHECK(KESTEncodingBase64Encode(data, size, encoded.data(), encoded.size(), 0) == 1);
    KEST_FUZZ_CHECK(strlen(encoded.data()) == encoded.size() - 1);
    for (size_t i = 0; i + 1 < encoded.size(); ++i) {
        KEST_FUZZ_CHECK(KESTEncodingBase64IsValidChar(encoded[i]) || encoded[i] == '=');
    }
    std::vector<unsigned char> decoded(size + 1);
    size_t decodedSize = decoded.size();
    KEST_FUZZ_CHECK(KESTEncodingBase64Decode(encoded.data(), encoded.size() - 1, decoded.data(),
                                             &decodedSize) == 1);
    KEST_FUZZ_CHECK(decodedSize == size && std::equal(data, data + size, decoded.begin()));

    // The shared buffer holds the encoding of what fits, cut at a whole group.
    const char *shared = KESTEncodingBase64EncodeStatic(data, size, 0);
    KEST_FUZZ_CHECK(strlen(shared) < KEST_BASE64_STATIC_SIZE);
    KEST_FUZZ_CHECK(strncmp(shared, encoded.data(), strlen(shared)) == 0);
    return 0;
}
