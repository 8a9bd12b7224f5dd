/*
 * Checks the base64 encoder and decoder against fixed texts, tight buffers and null arguments.
 * Encoding goes through a helper that pre-fills the output, so leftovers behind the text show up.
 * The decoder cases look at both the result and the bytes delivered before a fault, and a final
 * round trip joins the two directions over all byte values.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "qlib_base64.h"

namespace {

// Returns the text up to its first NUL. The 'x' fill makes any byte the encoder fails to clear
// visible. The call must return 1 even when the text had to be cut to fit.
std::string Encode(const std::string &data, size_t size, int stopAtNul = 0)
{
    std::string out(size, 'x');
    EXPECT_EQ(KESTEncodingBase64Encode(data.data(), data.size(), out.data(), size, stopAtNul), 1);
    // Everything past the text must have been cleared.
    size_t end = strnlen(out.data(), size);
    EXPECT_EQ(out.find_first_not_of('\0', end), std::string::npos) << "stale bytes after the text";
    return out.substr(0, end);
}

}  // namespace

TEST(Base64, EncodesWithPadding)
{
    // Data with an embedded NUL is built with an explicit length. In "abc\0de" the NUL at index 3
    // starts the second group, so stopping there leaves "YWJj"; in "a\0bc" it sits at index 1,
    // inside a group, and is encoded.
    struct Case {
        std::string data;
        int stopAtNul;
        const char *text;
    } cases[] = {
        {"", 0, ""},
        {"a", 0, "YQ=="},
        {"ab", 0, "YWI="},
        {"abc", 0, "YWJj"},
        {"foobar", 0, "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), 0, "//4A"},
        {std::string("abc\0de", 6), 0, "YWJjAGRl"},
        // Only a NUL that starts a group of three ends the encoding.
        {std::string("abc\0de", 6), 1, "YWJj"},
        {std::string("a\0bc", 4), 1, "YQBiYw=="},
        {std::string("\0a", 2), 1, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Encode(c.data, 64, c.stopAtNul), c.text) << c.text;
    }
}

TEST(Base64, KeepsWholeGroupsThatFitWithTheTerminator)
{
    // One group needs 4 characters and the NUL, so 4 bytes hold nothing and 5 hold "YWJj". Two
    // groups need 9; with 8 the second is dropped whole.
    EXPECT_EQ(Encode("abc", 4), "");
    EXPECT_EQ(Encode("abc", 5), "YWJj");
    EXPECT_EQ(Encode("abcdef", 8), "YWJj");
    EXPECT_EQ(Encode("abcdef", 9), "YWJjZGVm");
    EXPECT_EQ(Encode("abcd", 9), "YWJjZA==");
    EXPECT_EQ(Encode("abcd", 0), "");

    char out[8];
    EXPECT_EQ(KESTEncodingBase64Encode(nullptr, 1, out, sizeof out, 0), 0);
    EXPECT_EQ(KESTEncodingBase64Encode("a", 1, nullptr, 8, 0), 0);
}

TEST(Base64, StaticBufferHoldsAtMost2301Bytes)
{
    // 2301 bytes are 767 full groups, or 3068 characters. One byte more starts a 768th group,
    // which would need 3073 bytes with the NUL.
    std::string data(2302, '\x5a');
    char *whole = KESTEncodingBase64EncodeStatic(data.data(), 2301, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(strlen(whole), 3068u);
    EXPECT_STREQ(whole + 3064, "Wlpa") << "the last group is complete";

    char *cut = KESTEncodingBase64EncodeStatic(data.data(), 2302, 0);
    EXPECT_EQ(cut, whole) << "one shared buffer";
    EXPECT_EQ(strlen(cut), 3068u) << "the group that does not fit is dropped";

    // The string variant stops at the NUL although the length given is 6.
    EXPECT_STREQ(KESTEncodingBase64EncodeString("abc\0de", 6), "YWJj");
    EXPECT_EQ(KESTEncodingBase64EncodeStatic(nullptr, 3, 0), nullptr);
    EXPECT_EQ(KESTEncodingBase64EncodeString(nullptr, 3), nullptr);
}

TEST(Base64, AlphabetCharacters)
{
    EXPECT_EQ(KESTEncodingBase64EncodeChar(0), 'A');
    EXPECT_EQ(KESTEncodingBase64EncodeChar(26), 'a');
    EXPECT_EQ(KESTEncodingBase64EncodeChar(62), '+');
    EXPECT_EQ(KESTEncodingBase64EncodeChar(63), '/');
    // Only the low six bits count: 65 becomes 1, and -1 becomes 63.
    EXPECT_EQ(KESTEncodingBase64EncodeChar(64 + 1), 'B');
    EXPECT_EQ(KESTEncodingBase64EncodeChar(-1), '/');

    std::string valid;
    for (int c = 0; c < 256; ++c) {
        if (KESTEncodingBase64IsValidChar(static_cast<unsigned char>(c))) {
            valid += static_cast<char>(c);
        }
    }
    EXPECT_EQ(valid, "+/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

TEST(Base64, DecodesWholeTextsOnly)
{
    // A result of 0 still delivers the bytes decoded before the fault. "YWI" yields "ab" but lacks
    // its padding, while "Y===" yields nothing because one character carries only 6 bits.
    struct Case {
        const char *text;
        size_t capacity;
        int result;
        std::string bytes;
    } cases[] = {
        {"YWI=", 8, 1, "ab"},
        {"YWJjZA==", 8, 1, "abcd"},
        {"//4A", 8, 1, std::string("\xff\xfe\x00", 3)},
        {"", 8, 1, ""},
        {"YWI", 8, 0, "ab"},     // no padding
        {"YWJjY", 8, 0, "abc"},  // one character left over
        {"YQ=", 8, 0, "a"},
        {"YQ==YQ==", 8, 0, "a"},  // padding before the end
        {"YW=j", 8, 0, "a"},
        {"Y===", 8, 0, ""},
        {"YWJ*", 8, 0, "ab"},
        {"YW\nJj", 8, 0, "a"},
        {"YWJj", 2, 0, "ab"},  // out of room
        {"YWJj", 3, 1, "abc"},
        {"YWJj", 0, 0, ""},
    };
    for (const Case &c : cases) {
        unsigned char out[8] = {};
        // Holds the room on the way in and the number of bytes written on the way out.
        size_t size = c.capacity;
        EXPECT_EQ(KESTEncodingBase64Decode(c.text, strlen(c.text), out, &size), c.result) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), size), c.bytes) << c.text;
    }

    unsigned char out[4];
    size_t size = 4;
    EXPECT_EQ(KESTEncodingBase64Decode(nullptr, 4, out, &size), 0);
    EXPECT_EQ(KESTEncodingBase64Decode("YWJj", 4, nullptr, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(KESTEncodingBase64Decode("YWJj", 4, out, nullptr), 0);
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string data;
    for (int c = 0; c < 256; ++c) {
        data += static_cast<char>(c);
    }
    // These lengths leave 2, 0 and 1 bytes after the last full group, which covers each form of
    // padding. The longest text is 344 characters, within the 400 available.
    for (size_t length : {254u, 255u, 256u}) {
        char text[400];
        ASSERT_EQ(KESTEncodingBase64Encode(data.data(), length, text, sizeof text, 0), 1);
        std::string back(length + 2, '\0');
        size_t size = back.size();
        EXPECT_EQ(KESTEncodingBase64Decode(text, strlen(text), back.data(), &size), 1);
        EXPECT_EQ(back.substr(0, size), data.substr(0, length));
    }
}
