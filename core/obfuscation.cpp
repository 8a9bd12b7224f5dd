/*
 * Scrambles bytes with substitution tables built from a fixed text; the same operation turns them
 * back. Build derives the tables from the material alone, so equal material gives equal tables.
 * Apply sends each byte through forward, reflector and inverse, shifted by its position, and
 * ClearAndApply adds a zeroed output and allows overlapping buffers.
 */
#include "obfuscation.h"

#include <cstring>
#include <utility>
#include <vector>

#ifndef KEST_OBFUSCATION_DB_MATERIAL
#error "KEST_OBFUSCATION_DB_MATERIAL comes from the build settings"
#endif
#ifndef KEST_OBFUSCATION_BUF_MATERIAL
#error "KEST_OBFUSCATION_BUF_MATERIAL comes from the build settings"
#endif

namespace kest::obfuscation {

namespace {

// Fixed-width arithmetic throughout: the tables must not depend on the host.
class Generator {
public:
    Generator(const void *material, size_t length)
    {
        // FNV-1a over the material seeds a xorshift generator.
        uint32_t hash = 2166136261u;
        const auto *bytes = static_cast<const unsigned char *>(material);
        for (size_t i = 0; i < length; ++i) {
            hash = (hash ^ bytes[i]) * 16777619u;
        }
        // Xorshift can never leave a state of zero, so zero is replaced.
        state_ = hash != 0 ? hash : 0x9E3779B9u;
    }

    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    // Fisher-Yates over the identity.
    void Shuffle(uint8_t (&values)[256])
    {
        for (int i = 0; i < 256; ++i) {
            values[i] = static_cast<uint8_t>(i);
        }
        for (uint32_t i = 255; i > 0; --i) {
            std::swap(values[i], values[Next() % (i + 1)]);
        }
    }

private:
    uint32_t state_;
};

}  // namespace

Tables Build(const void *material, size_t length)
{
    Tables tables;
    Generator generator(material, length);
    generator.Shuffle(tables.forward);
    for (int i = 0; i < 256; ++i) {
        tables.inverse[tables.forward[i]] = static_cast<uint8_t>(i);
    }
    // Neighbours of a shuffled sequence become pairs: no byte maps to itself.
    uint8_t order[256];
    // The generator runs on from the first shuffle, so the order of the two shuffles is part of
    // the result: swapping them gives other tables, which cannot turn back data written with
    // these.
    generator.Shuffle(order);
    for (int i = 0; i < 256; i += 2) {
        tables.reflector[order[i]] = order[i + 1];
        tables.reflector[order[i + 1]] = order[i];
    }
    return tables;
}

// A second run with the same tables gives the input back, as reflector swaps its values in pairs
// and inverse undoes forward. Positions restart at zero in each call, so both runs must start at
// the same byte; byte 300 uses p1 44 and p2 1.
void Apply(const Tables &tables, const unsigned char *in, size_t length, unsigned char *out)
{
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t x = in[i];
        uint8_t a = tables.forward[static_cast<uint8_t>(x + p1)];
        uint8_t b = static_cast<uint8_t>(tables.reflector[static_cast<uint8_t>(a + p2)] - p2);
        out[i] = static_cast<uint8_t>(tables.inverse[b] - p1);
        if (++p1 == 0) {
            ++p2;
        }
    }
}

void ClearAndApply(const Tables &tables, const void *in, size_t length, void *out,
                   size_t outSize)
{
    const auto *source = static_cast<const unsigned char *>(in);
    auto *target = static_cast<unsigned char *>(out);
    std::vector<unsigned char> copy;
    auto from = reinterpret_cast<uintptr_t>(source);
    auto to = reinterpret_cast<uintptr_t>(target);
    // Clearing the output would wipe an overlapping source. 10 bytes at 100 and an output of 20
    // bytes at 105 meet both tests (100 < 125, 105 < 110), so the source is copied first.
    if (from < to + outSize && to < from + length) {
        copy.assign(source, source + length);
        source = copy.data();
    }
    memset(target, 0, outSize);
    // Apply writes length bytes whatever outSize is, so outSize must be at least length; the rest
    // stays zero.
    Apply(tables, source, length, target);
}

const char *DatabaseMaterial()
{
    return KEST_OBFUSCATION_DB_MATERIAL;
}

const char *BufferMaterial()
{
    return KEST_OBFUSCATION_BUF_MATERIAL;
}

const Tables &DatabaseTables()
{
    // Built once, on the first call, and shared afterwards, while BufferTables builds a new set
    // each time.
    static const Tables tables = Build(DatabaseMaterial(), strlen(DatabaseMaterial()));
    return tables;
}

Tables BufferTables()
{
    return Build(BufferMaterial(), strlen(BufferMaterial()));
}

}  // namespace kest::obfuscation
