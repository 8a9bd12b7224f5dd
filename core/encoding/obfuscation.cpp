#include "obfuscation.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifndef KEST_OBFUSCATION_DB_MATERIAL
#error "KEST_OBFUSCATION_DB_MATERIAL comes from the build settings"
#endif
#ifndef KEST_OBFUSCATION_BUF_MATERIAL
#error "KEST_OBFUSCATION_BUF_MATERIAL comes from the build settings"
#endif

namespace kest::core {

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

ObfuscationTables BuildObfuscationTables(const void *material, size_t length)
{
    ObfuscationTables tables;
    Generator generator(material, length);
    generator.Shuffle(tables.forward);
    for (int i = 0; i < 256; ++i) {
        tables.inverse[tables.forward[i]] = static_cast<uint8_t>(i);
    }
    // Neighbours of a shuffled sequence become pairs: no byte maps to itself.
    uint8_t order[256];
    generator.Shuffle(order);
    for (int i = 0; i < 256; i += 2) {
        tables.reflector[order[i]] = order[i + 1];
        tables.reflector[order[i + 1]] = order[i];
    }
    return tables;
}

namespace {

// The counters are the byte's position: p1 its low byte, p2 the next one.
uint8_t Transform(const ObfuscationTables &tables, uint8_t x, size_t position)
{
    const auto p1 = static_cast<uint8_t>(position);
    const auto p2 = static_cast<uint8_t>(position >> 8);
    uint8_t a = tables.forward[static_cast<uint8_t>(x + p1)];
    uint8_t b = static_cast<uint8_t>(tables.reflector[static_cast<uint8_t>(a + p2)] - p2);
    return static_cast<uint8_t>(tables.inverse[b] - p1);
}

}  // namespace

namespace {

// For the first 256 positions, where the second counter is 0, the three
// steps fold into one table: inverse[reflector[forward[y]]]. Made once for
// the database's tables, which every stored value goes through.
struct FirstBlock {
    uint8_t folded[256];
};

const FirstBlock &DatabaseFirstBlock()
{
    static const FirstBlock block = [] {
        const ObfuscationTables &tables = DatabaseTables();
        FirstBlock made;
        for (int i = 0; i < 256; ++i) {
            made.folded[i] = tables.inverse[tables.reflector[tables.forward[i]]];
        }
        return made;
    }();
    return block;
}

// A position below 256 through the folded table.
uint8_t Folded(const FirstBlock &first, uint8_t x, size_t position)
{
    const auto p1 = static_cast<uint8_t>(position);
    return static_cast<uint8_t>(first.folded[static_cast<uint8_t>(x + p1)] - p1);
}

}  // namespace

void ClearAndApply(const ObfuscationTables &tables, const void *in, size_t length, void *out,
                   size_t outSize)
{
    const auto *source = static_cast<const unsigned char *>(in);
    auto *target = static_cast<unsigned char *>(out);
    auto from = reinterpret_cast<uintptr_t>(source);
    auto to = reinterpret_cast<uintptr_t>(target);
    const FirstBlock *first = &tables == &DatabaseTables() ? &DatabaseFirstBlock() : nullptr;
    const size_t folded = first != nullptr ? std::min<size_t>(length, 256) : 0;
    // Like memmove: an output above an overlapping input is written from the end.
    if (to > from && to < from + length) {
        for (size_t i = length; i-- > folded;) {
            target[i] = Transform(tables, source[i], i);
        }
        for (size_t i = folded; i-- > 0;) {
            target[i] = Folded(*first, source[i], i);
        }
    } else {
        for (size_t i = 0; i < folded; ++i) {
            target[i] = Folded(*first, source[i], i);
        }
        for (size_t i = folded; i < length; ++i) {
            target[i] = Transform(tables, source[i], i);
        }
    }
    memset(target + length, 0, outSize - length);
}

const char *DatabaseMaterial()
{
    return KEST_OBFUSCATION_DB_MATERIAL;
}

const char *BufferMaterial()
{
    return KEST_OBFUSCATION_BUF_MATERIAL;
}

const ObfuscationTables &DatabaseTables()
{
    static const ObfuscationTables tables =
        BuildObfuscationTables(DatabaseMaterial(), strlen(DatabaseMaterial()));
    return tables;
}

ObfuscationTables BufferTables()
{
    return BuildObfuscationTables(BufferMaterial(), strlen(BufferMaterial()));
}

}  // namespace kest::core
