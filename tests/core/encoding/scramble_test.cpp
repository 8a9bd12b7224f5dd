// The scramblers of stored passwords: their own inverse, position and material,
// output sizes, and the stored base64 form.

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "encoding/obfuscation.h"
#include "qlib_base64.h"
#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_scramble.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A sequence long enough that both position counters wrap.
Bytes Sample(size_t length)
{
    Bytes data(length);
    // The seed is fixed because the digests in DefaultMaterialGivesTheStoredFormat depend on this
    // exact sequence.
    uint32_t x = 12345;
    for (auto &b : data) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, since the low bits of such a generator repeat after short periods.
        b = static_cast<unsigned char>(x >> 24);
    }
    return data;
}

Bytes AllByteValues()
{
    Bytes data(256);
    for (int i = 0; i < 256; ++i) {
        data[i] = static_cast<unsigned char>(i);
    }
    return data;
}

// Scrambles into a buffer one byte larger than the input, so the check on size proves that the
// call reports the length written and not the room it was given.
Bytes Buf(const Bytes &in)
{
    Bytes out(in.size() + 1);
    size_t size = out.size();
    EXPECT_EQ(KESTBufCrypt(in.data(), in.size(), out.data(), &size), 0);
    EXPECT_EQ(size, in.size());
    out.resize(size);
    return out;
}

// The same for the database scrambler, whose input travels in a DBT. The cast is needed because
// the DBT's data pointer is not const.
Bytes Db(const Bytes &in)
{
    DBT dbt = {const_cast<unsigned char *>(in.data()), in.size()};
    Bytes out(in.size() + 1);
    size_t size = out.size();
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, out.data(), &size), 0);
    EXPECT_EQ(size, in.size());
    out.resize(size);
    return out;
}

std::string Hex(const Bytes &data)
{
    std::string text;
    char two[3];
    for (unsigned char b : data) {
        snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

// FNV-1a, 64 bits, in hex: a short fingerprint of many bytes.
std::string Digest(const void *data, size_t size)
{
    // Xor comes before the multiplication, as FNV-1a requires; the product wraps modulo 2^64.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ static_cast<const unsigned char *>(data)[i]) * 1099511628211ull;
    }
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

TEST(Scramblers, AreTheirOwnInverse)
{
    // 257 bytes pass the first 256-byte boundary and 65836 pass the one at 65536. The single bytes
    // added below try every value at position 0.
    std::vector<Bytes> inputs = {AllByteValues(), Sample(257), Sample(65536 + 300)};
    for (int value = 0; value < 256; ++value) {
        inputs.push_back(Bytes{static_cast<unsigned char>(value)});
    }
    for (const Bytes &in : inputs) {
        Bytes buf = Buf(in);
        Bytes db = Db(in);
        EXPECT_EQ(Buf(buf), in) << "buffer scrambler, " << in.size() << " bytes";
        EXPECT_EQ(Db(db), in) << "database scrambler, " << in.size() << " bytes";
        // A single byte could come out alike from both scramblers by chance, so differences are
        // asked only of the long inputs.
        if (in.size() > 16) {
            EXPECT_NE(buf, in);
            EXPECT_NE(db, in);
            EXPECT_NE(db, buf) << "the two scramblers have their own tables";
        }
    }
}

TEST(Scramblers, PositionChangesTheResult)
{
    // Equal bytes at different positions do not scramble alike.
    Bytes same(512, 'a');
    // If the position counted only modulo 256, the two halves would be equal; their difference
    // shows that it reaches further.
    Bytes out = Db(same);
    EXPECT_NE(Bytes(out.begin(), out.begin() + 256), Bytes(out.begin() + 256, out.end()));
    EXPECT_NE(out[0], out[1]);
}

TEST(Scramblers, DefaultMaterialGivesTheStoredFormat)
{
    // Stored databases and scrambled settings rely on these exact bytes.
    if (strcmp(kest::core::DatabaseMaterial(), "kest.qlib.bdb.value.1") != 0 ||
        strcmp(kest::core::BufferMaterial(), "kest.qlib.buffer.1") != 0) {
        // The expected bytes hold only for the two default materials, so a build with others skips
        // the test rather than failing.
        GTEST_SKIP() << "built with other obfuscation material";
    }
    Bytes text = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    EXPECT_EQ(Hex(Db(text)), "556b904fa6bb589f");
    EXPECT_EQ(Hex(Buf(text)), "9734791271534dda");
    // Every entry of the six tables, and both counters (long enough for the
    // second to advance twice): a change to any of them changes these.
    using kest::core::ObfuscationTables;
    // Hashes the raw bytes of the struct, so reordering its tables changes the digest as much as
    // changing an entry.
    EXPECT_EQ(Digest(&kest::core::DatabaseTables(), sizeof(ObfuscationTables)), "5fe0d857a3dd5bc5");
    ObfuscationTables buffer = kest::core::BufferTables();
    EXPECT_EQ(Digest(&buffer, sizeof buffer), "767ed2d322d95051");
    Bytes sample = Sample(3 * 65536 + 300);
    Bytes db = Db(sample);
    Bytes buf = Buf(sample);
    EXPECT_EQ(Digest(db.data(), db.size()), "00a7e984101a00fc");
    EXPECT_EQ(Digest(buf.data(), buf.size()), "8b8326ba6a718f59");
}

TEST(Scramblers, TablesFollowTheMaterial)
{
    using kest::core::BuildObfuscationTables;
    using kest::core::ObfuscationTables;
    for (const char *material :
         {kest::core::DatabaseMaterial(), kest::core::BufferMaterial(), "", "another"}) {
        // Built twice from the same material, the tables must agree byte for byte; otherwise data
        // scrambled by one process could not be read by another.
        ObfuscationTables t = BuildObfuscationTables(material, strlen(material));
        ObfuscationTables again = BuildObfuscationTables(material, strlen(material));
        EXPECT_EQ(memcmp(&t, &again, sizeof t), 0) << material;
        for (int x = 0; x < 256; ++x) {
            // Together these rules make the path forward, reflector, inverse undo itself. If x
            // goes through forward to f and the reflector pairs f with r, then inverse[r] sent
            // through again reaches r, returns to f and ends at x. As no entry reflects to itself,
            // that path never gives back its own input.
            EXPECT_EQ(t.inverse[t.forward[x]], x) << material;
            EXPECT_EQ(t.reflector[t.reflector[x]], x) << material;
            EXPECT_NE(t.reflector[x], x) << material;
        }
    }
    // One changed letter in the material must already give other tables.
    ObfuscationTables a = BuildObfuscationTables("another", 7);
    ObfuscationTables b = BuildObfuscationTables("anothes", 7);
    EXPECT_NE(memcmp(&a, &b, sizeof a), 0);
    a = BuildObfuscationTables(kest::core::DatabaseMaterial(),
                               strlen(kest::core::DatabaseMaterial()));
    EXPECT_EQ(memcmp(&kest::core::DatabaseTables(), &a, sizeof a), 0);
}

TEST(Scramblers, ClearTheWholeOutput)
{
    Bytes in = {1, 2, 3, 4};
    // The 0xEE fill shows whether the bytes behind the result are cleared: 4 are written and the
    // other 12 must become zero, while size reports only the 4.
    Bytes out(16, 0xEE);
    size_t size = out.size();
    ASSERT_EQ(KESTBufCrypt(in.data(), in.size(), out.data(), &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(Bytes(out.begin() + 4, out.end()), Bytes(12, 0));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Buf(in));

    DBT dbt = {in.data(), in.size()};
    out.assign(16, 0xEE);
    // The call before left 4 in size, so the full room has to be set again.
    size = out.size();
    ASSERT_EQ(QLIBCBdbDbtEncode(&dbt, out.data(), &size), 0);
    EXPECT_EQ(Bytes(out.begin() + 4, out.end()), Bytes(12, 0));

    // In place, as a caller unscrambling its own buffer does.
    Bytes inPlace = Sample(300);
    // Computed beforehand, because the in-place call overwrites its input. Decrypting must equal
    // Buf, as both directions are the same operation.
    Bytes expected = Buf(inPlace);
    size = inPlace.size();
    ASSERT_EQ(KESTBufDecrypt(inPlace.data(), inPlace.size(), inPlace.data(), &size), 0);
    EXPECT_EQ(inPlace, expected);
    inPlace = Sample(300);
    expected = Db(inPlace);
    dbt = {inPlace.data(), inPlace.size()};
    size = inPlace.size();
    ASSERT_EQ(QLIBCBdbDbtEncode(&dbt, inPlace.data(), &size), 0);
    EXPECT_EQ(inPlace, expected);

    // Overlapping in either direction, as memmove would.
    for (size_t shift : {0, 7}) {
        Bytes source = Sample(300);
        Bytes buffer(310, 0);
        std::copy(source.begin(), source.end(), buffer.begin() + shift);
        // With shift 0 the input starts at 0 and the output at 7, leaving 303 bytes of room; with
        // shift 7 they swap places and all 310 are available. Either way 293 bytes overlap, so a
        // plain copy in the wrong direction would destroy input not yet read.
        size = buffer.size() - (7 - shift);
        ASSERT_EQ(KESTBufCrypt(buffer.data() + shift, 300, buffer.data() + 7 - shift, &size), 0);
        EXPECT_EQ(Bytes(buffer.begin() + 7 - shift, buffer.begin() + 307 - shift), Buf(source))
            << "shift " << shift;
    }
}

TEST(Scramblers, RefuseShortOutputsAndNulls)
{
    Bytes in = {1, 2, 3, 4};
    Bytes out(3, 0xEE);
    size_t size = out.size();
    EXPECT_EQ(KESTBufEncrypt(in.data(), in.size(), out.data(), &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    // A refused call leaves size as it was, and does not report the length needed.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(out, Bytes(3, 0xEE)) << "nothing written";
    EXPECT_EQ(KESTBufCrypt(nullptr, 1, out.data(), &size), -1);
    EXPECT_EQ(KESTBufCrypt(in.data(), 1, nullptr, &size), -1);
    EXPECT_EQ(KESTBufCrypt(in.data(), 1, out.data(), nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);

    DBT dbt = {in.data(), in.size()};
    // Relies on size still being 3, so four bytes do not fit.
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, out.data(), &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, nullptr, &size), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCBdbDbtEncode(&dbt, out.data(), nullptr), -1);
    EXPECT_EQ(QLIBCBdbDbtEncode(nullptr, out.data(), &size), -1);
}

TEST(Scramblers, StrCryptKeepsTheOutputTerminated)
{
    // Ten characters and the NUL need exactly 11 bytes. A room of 10 is refused before anything is
    // written, which the 'x' shows.
    char out[11];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(KESTStrCrypt("0123456789", out, 10), -1);
    EXPECT_EQ(out[0], 'x');
    ASSERT_EQ(KESTStrCrypt("0123456789", out, 11), 0);
    EXPECT_EQ(out[10], '\0');
    Bytes expected = Buf(Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    // Compared by count, because scrambled bytes may include a zero that would end a string early.
    EXPECT_EQ(Bytes(out, out + 10), expected);
    EXPECT_EQ(KESTStrCrypt(nullptr, out, 11), -1);
    EXPECT_EQ(KESTStrCrypt("a", nullptr, 11), -1);
}

TEST(Scramblers, SzEncryptGivesBase64OfTheScrambledText)
{
    char out[16];
    // Five bytes become 8 base64 characters, so with the NUL 9 bytes are needed and 8 are refused.
    EXPECT_EQ(QLIBCryptSzEncrypt("admin", out, 8), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(QLIBCryptSzEncrypt("admin", out, 9), out);
    EXPECT_EQ(strlen(out), 8u);

    // Walks the stored form backwards: base64 first, then the scrambler. The sixth byte of plain
    // is zero, so the five recovered characters read as a string.
    unsigned char decoded[8];
    size_t size = sizeof decoded;
    ASSERT_EQ(KESTEncodingBase64Decode(out, strlen(out), decoded, &size), 1);
    ASSERT_EQ(size, 5u);
    char plain[6] = {};
    size_t plainSize = sizeof plain;
    ASSERT_EQ(KESTBufDecrypt(decoded, size, plain, &plainSize), 0);
    EXPECT_STREQ(plain, "admin");

    // An empty text needs room for the NUL alone.
    ASSERT_EQ(QLIBCryptSzEncrypt("", out, 1), out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(QLIBCryptSzEncrypt(nullptr, out, 16), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(QLIBCryptSzEncrypt("admin", nullptr, 16), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}
