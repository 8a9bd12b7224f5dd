/*
 * Produces the older stored form of a password and converts that form to the current one. Both
 * directions use KESTBufCrypt, and both work by byte count because scrambled bytes may be 0.
 */
#include "password_forms.h"

#include <cstring>
#include <vector>

#include "migration_log.h"
#include "qlib_base64.h"
#include "qlib_scramble.h"

namespace kest::migration {

std::string FirstScrambledForm(const std::string &plain)
{
    // The extra byte stays 0 and is encoded as the terminator.
    std::vector<unsigned char> bytes(plain.size() + 1, 0);
    size_t size = bytes.size();
    KESTBufCrypt(plain.data(), plain.size(), bytes.data(), &size);
    // Base64 turns each started group of 3 bytes into 4 characters: 8 password bytes plus the
    // terminator are 9, giving 12 characters and a final 0.
    std::vector<char> encoded((bytes.size() + 2) / 3 * 4 + 1, '\0');
    KESTEncodingBase64Encode(bytes.data(), bytes.size(), encoded.data(), encoded.size(), 0);
    return encoded.data();
}

int RecodeFirstForm(const char *stored, size_t cbCurrent, std::string &current)
{
    const size_t length = strlen(stored);
    std::vector<unsigned char> bytes(length + 1, 0);
    size_t size = bytes.size();
    if (KESTEncodingBase64Decode(stored, length, bytes.data(), &size) != 1) {
        MIGRATION_LOG(LOG_ERR, "%s:%d KESTEncodingBase64Decode failed");
        return -1;
    }
    if (size > 0 && bytes[size - 1] == 0) {
        --size;
    }
    std::vector<char> plain(size + 1, '\0');
    size_t plainSize = plain.size();
    // Searches only the size unscrambled bytes, so the buffer's own terminator at plain[size] is
    // not found.
    if (KESTBufCrypt(bytes.data(), size, plain.data(), &plainSize) != 0 ||
        memchr(plain.data(), 0, size) != nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d KESTEncodingBase64Decode failed");
        return -1;
    }
    std::vector<char> encoded(cbCurrent, '\0');
    if (QLIBCryptSzEncrypt(plain.data(), encoded.data(), encoded.size()) == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCryptSzEncrypt failed");
        return -1;
    }
    current = encoded.data();
    return current == stored ? 0 : 1;
}

}  // namespace kest::migration
