// The string hash: making, growing and freeing it, and its slot lookup.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "qlib_err.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace {

constexpr uint32_t kDefaultSlots = 31;
constexpr uint32_t kMinArenaBytes = 512;

// The slot table lies directly behind the header in the same block, so a slot pointer is stale
// once Grow has replaced the block.
QLIBSZHASHSLOT *Slots(QLIBSZHASH *hash)
{
    return reinterpret_cast<QLIBSZHASHSLOT *>(hash + 1);
}
const QLIBSZHASHSLOT *Slots(const QLIBSZHASH *hash)
{
    return reinterpret_cast<const QLIBSZHASHSLOT *>(hash + 1);
}
// Offsets count from the start of the block, not of the arena. Offset 0 is therefore the header
// and can stand for "no text".
const char *At(const QLIBSZHASH *hash, uint32_t offset)
{
    return reinterpret_cast<const char *>(hash) + offset;
}
uint32_t ArenaStart(uint32_t nSlot)
{
    return sizeof(QLIBSZHASH) + sizeof(QLIBSZHASHSLOT) * nSlot;
}
// Covers header, slots and arena alike, so it is true for a text handed out by this hash.
bool IsInside(const QLIBSZHASH *hash, const char *p)
{
    const char *start = reinterpret_cast<const char *>(hash);
    return p >= start && p < start + ArenaStart(hash->nSlot) + hash->cbArena;
}

// The key's bytes as little-endian 32-bit words, a last partial word padded
// with zeros, summed with wrap-around; the order of every rewritten
// configuration section depends on it.
uint32_t HomeSlot(const char *key, uint32_t nSlot)
{
    // Read as unsigned, so bytes above 127 are not sign-extended into the rest of the word.
    const auto *bytes = reinterpret_cast<const unsigned char *>(key);
    size_t length = strlen(key);
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4 && i + k < length; ++k) {
            word |= static_cast<uint32_t>(bytes[i + k]) << (8 * k);
        }
        sum += word;
    }
    // With 31 slots, "a" is 97 and lands in slot 4; "ab" is 97 + 98 * 256 = 25185 and lands in
    // slot 13. An empty key sums to 0 and lands in slot 0.
    return sum % nSlot;
}

// A slot has three states: both offsets 0 means never used, only the key offset 0 means removed,
// and both set means live. Only a never used slot may end a probe.
bool IsEmpty(const QLIBSZHASHSLOT &slot)
{
    return slot.offKey == 0 && slot.offValue == 0;
}
bool Holds(const QLIBSZHASH *hash, const QLIBSZHASHSLOT &slot, const char *key)
{
    return slot.offKey != 0 && strcmp(At(hash, slot.offKey), key) == 0;
}

// The slot that holds key, or -1.
int FindKey(const QLIBSZHASH *hash, const char *key)
{
    const QLIBSZHASHSLOT *slots = Slots(hash);
    uint32_t home = HomeSlot(key, hash->nSlot);
    if (Holds(hash, slots[home], key)) {
        return static_cast<int>(home);
    }
    // A removed home slot does not stop the search, since the key may have been placed further on
    // while that slot was taken.
    if (IsEmpty(slots[home])) {
        return -1;
    }
    // Linear probing that wraps at the table's end and stops after one full round, so a table
    // without an empty slot still ends the loop.
    for (uint32_t i = (home + 1) % hash->nSlot; i != home; i = (i + 1) % hash->nSlot) {
        if (IsEmpty(slots[i])) {
            return -1;
        }
        if (Holds(hash, slots[i], key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The target of a write: holdsKey tells a replaced value from a new pair.
struct Place {
    int slot;  // -1: no slot with a null key
    bool holdsKey;
};

// Where key goes: the slot holding it, else the first slot with a null key
// after the home slot (a removed home slot is not reused while another is
// free).
Place FindPlace(const QLIBSZHASH *hash, const char *key)
{
    const QLIBSZHASHSLOT *slots = Slots(hash);
    uint32_t home = HomeSlot(key, hash->nSlot);
    if (Holds(hash, slots[home], key)) {
        return {static_cast<int>(home), true};
    }
    if (IsEmpty(slots[home])) {
        return {static_cast<int>(home), false};
    }
    // The first removed slot is only remembered: the key may still live further along the chain,
    // and taking the slot at once would store it twice.
    int firstFree = -1;
    for (uint32_t i = (home + 1) % hash->nSlot; i != home; i = (i + 1) % hash->nSlot) {
        if (IsEmpty(slots[i])) {
            return {firstFree >= 0 ? firstFree : static_cast<int>(i), false};
        }
        if (slots[i].offKey == 0) {
            if (firstFree < 0) {
                firstFree = static_cast<int>(i);
            }
        } else if (Holds(hash, slots[i], key)) {
            return {static_cast<int>(i), true};
        }
    }
    // Back at home without an empty slot: a table that saw many removals.
    if (firstFree >= 0) {
        return {firstFree, false};
    }
    // Every other slot holds a live key here. A removed home is the last resort, and -1 means that
    // the table is full.
    return {slots[home].offKey == 0 ? static_cast<int>(home) : -1, false};
}

// Appends at the arena's end. Nothing is checked here: the caller must have made room through
// Grow, or cbFree would wrap below zero.
uint32_t CopyText(QLIBSZHASH *hash, const char *text, size_t bytes)
{
    uint32_t offset = hash->offNext;
    memcpy(reinterpret_cast<char *>(hash) + offset, text, bytes);
    hash->offNext += static_cast<uint32_t>(bytes);
    hash->cbFree -= static_cast<uint32_t>(bytes);
    return offset;
}

// Only for a slot with a null key, because nItem goes up by one; a replaced value must not come
// through here.
void PutPair(QLIBSZHASH *hash, int slot, const char *key, const char *value)
{
    QLIBSZHASHSLOT &s = Slots(hash)[slot];
    s.offKey = CopyText(hash, key, strlen(key) + 1);
    s.offValue = CopyText(hash, value, strlen(value) + 1);
    hash->nItem += 1;
}

QLIBSZHASH *NewBlock(uint64_t nSlot, uint64_t cbArena)
{
    // Bounding the slot count first keeps the 64-bit product from wrapping. The limit on the sum
    // lets every offset in the block fit 32 bits.
    if (nSlot == 0 || nSlot > UINT32_MAX || cbArena > UINT32_MAX ||
        sizeof(QLIBSZHASH) + sizeof(QLIBSZHASHSLOT) * nSlot + cbArena > UINT32_MAX) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    uint64_t bytes = sizeof(QLIBSZHASH) + sizeof(QLIBSZHASHSLOT) * nSlot + cbArena;
    // Zeroed memory makes every slot a never used one.
    auto *hash = static_cast<QLIBSZHASH *>(calloc(1, bytes));
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    hash->cbArena = static_cast<uint32_t>(cbArena);
    hash->cbFree = hash->cbArena;
    hash->nSlot = static_cast<uint32_t>(nSlot);
    hash->offNext = ArenaStart(hash->nSlot);
    return hash;
}

// Makes room for `need` arena bytes and keeps a quarter of the slots free of
// live keys; a new block gets every live pair in the old slot order.
bool Grow(PQLIBSZHASH *ppHash, uint64_t need)
{
    QLIBSZHASH *old = *ppHash;
    uint64_t nSlot = old->nSlot;
    uint64_t nItem = old->nItem;
    // With 31 slots, 23 live keys leave 8 / 31 = 0.258 and the table stays; 24 leave 7 / 31 =
    // 0.226 and it grows.
    bool fewSlots = static_cast<double>(nSlot - nItem) / static_cast<double>(nSlot) < 0.25;
    uint64_t cbArena = old->cbArena;
    // The comparison is strict, so a need that exactly equals the free bytes also makes a new
    // block.
    if (need < old->cbFree) {
        if (!fewSlots) {
            return true;
        }
    } else {
        // Adds the need plus an average share for each slot without a live key. With 512 bytes, 10
        // items, 31 slots and a need of 40, the average is 51 and the arena becomes 40 + 512 + 21
        // * 51 = 1623.
        uint64_t average = nItem > 0 ? old->cbArena / nItem : need;
        cbArena = need + old->cbArena + (nSlot - nItem) * average;
    }
    if (fewSlots) {
        // 31 -> 119 -> 471; a one-slot table still gains one.
        nSlot = nSlot >= 2 ? nSlot * 4 - 5 : nSlot + 1;
    }
    // The old block is untouched until the new one exists, so a failure leaves the caller's hash
    // usable.
    QLIBSZHASH *grown = NewBlock(nSlot, cbArena);
    if (grown == nullptr) {
        return false;
    }
    const QLIBSZHASHSLOT *slots = Slots(old);
    for (uint32_t i = 0; i < old->nSlot; ++i) {
        if (slots[i].offKey != 0) {
            const char *key = At(old, slots[i].offKey);
            // Home slots depend on the slot count, so each key is placed anew. The new table
            // starts empty and has at least as many slots, so a place is found. Removed slots and
            // replaced values are left behind, which reclaims their bytes.
            PutPair(grown, FindPlace(grown, key).slot, key, At(old, slots[i].offValue));
        }
    }
    // Pointers handed out earlier from the old block end here.
    free(old);
    *ppHash = grown;
    return true;
}

}  // namespace

PQLIBSZHASH QLIBCSzHashAlloc(int size)
{
    // A size up to 512, zero and negative ones included, gives a 512-byte arena; 600 gives 600.
    return QLIBCSzHashAllocEx(kDefaultSlots, size > static_cast<int>(kMinArenaBytes)
                                                 ? size
                                                 : static_cast<int>(kMinArenaBytes));
}

PQLIBSZHASH QLIBCSzHashAllocEx(int nSlot, int cbArena)
{
    // Without a slot no key has a home.
    QLIB_ARG_CHECK(0 < nSlot, nSlot, nullptr);
    QLIB_ARG_CHECK(0 <= cbArena, cbArena, nullptr);
    return NewBlock(static_cast<uint64_t>(nSlot), static_cast<uint64_t>(cbArena));
}

void QLIBCSzHashFree(PQLIBSZHASH hash)
{
    free(hash);
}

PQLIBSZHASH QLIBCSzHashClear(PQLIBSZHASH hash)
{
    if (hash == nullptr) {
        return nullptr;
    }
    // Used slots become removed ones; their values still mark them as such.
    QLIBSZHASHSLOT *slots = Slots(hash);
    for (uint32_t i = 0; i < hash->nSlot; ++i) {
        slots[i].offKey = 0;
    }
    // Rewinding the arena means that later writes overwrite the old texts, so pointers obtained
    // before the clear no longer hold their values.
    hash->offNext = ArenaStart(hash->nSlot);
    hash->cbFree = hash->cbArena;
    hash->nItem = 0;
    return hash;
}

// The result points into the block: it lasts until the hash grows or is freed, and a shorter new
// value is written over it.
const char *QLIBCSzHashGetValue(const QLIBSZHASH *hash, const char *key)
{
    if (hash == nullptr || key == nullptr) {
        return nullptr;
    }
    int slot = FindKey(hash, key);
    return slot < 0 ? nullptr : At(hash, Slots(hash)[slot].offValue);
}

int QLIBCSzHashSetValue(PQLIBSZHASH *ppHash, const char *key, const char *value)
{
    if (ppHash == nullptr || *ppHash == nullptr || key == nullptr || value == nullptr) {
        return -1;
    }
    // Texts of this very hash would not survive the block moving.
    std::string keyCopy;
    std::string valueCopy;
    try {
        if (IsInside(*ppHash, key)) {
            keyCopy = key;
            key = keyCopy.c_str();
        }
        if (IsInside(*ppHash, value)) {
            valueCopy = value;
            value = valueCopy.c_str();
        }
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    size_t valueBytes = strlen(value) + 1;
    Place place = FindPlace(*ppHash, key);
    if (place.holdsKey) {
        QLIBSZHASH *hash = *ppHash;
        char *old = reinterpret_cast<char *>(hash) + Slots(hash)[place.slot].offValue;
        // The current text's length is the measure, not the room it once had. After "abcdef" was
        // replaced by "ab", "abcd" takes new arena bytes.
        if (valueBytes <= strlen(old) + 1) {
            memcpy(old, value, valueBytes);
            return place.slot;
        }
        QLIBSZHASH *before = hash;
        if (!Grow(ppHash, valueBytes)) {
            return -1;
        }
        hash = *ppHash;
        // Grow may succeed without moving anything, and then the slot found earlier still holds;
        // in a new block the key has to be looked up again.
        int slot = hash == before ? place.slot : FindKey(hash, key);
        Slots(hash)[slot].offValue = CopyText(hash, value, valueBytes);
        return slot;
    }

    QLIBSZHASH *before = *ppHash;
    if (!Grow(ppHash, strlen(key) + 1 + valueBytes)) {
        return -1;
    }
    // A place found before the growth belongs to the old table, so it is sought again after a move
    // or when that table was full.
    if (*ppHash != before || place.slot < 0) {
        place = FindPlace(*ppHash, key);
    }
    if (place.slot < 0) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    PutPair(*ppHash, place.slot, key, value);
    return place.slot;
}

const char *QLIBCSzHashRemoveKey(PQLIBSZHASH hash, const char *key)
{
    if (hash == nullptr || key == nullptr) {
        return nullptr;
    }
    int slot = FindKey(hash, key);
    if (slot < 0) {
        return nullptr;
    }
    // The value stays: it marks the slot as removed, which keeps probe chains.
    QLIBSZHASHSLOT &s = Slots(hash)[slot];
    // The text's bytes are not given back to cbFree; they are reclaimed when Grow rebuilds the
    // block or a clear rewinds the arena.
    s.offKey = 0;
    hash->nItem -= 1;
    return At(hash, s.offValue);
}

int QLIBCSzHashEnumKey(const QLIBSZHASH *hash, PQLIBSZLIST *ppList)
{
    if (hash == nullptr) {
        return -1;
    }
    // A null list asks for the count alone. After a failed push the keys already pushed stay in
    // the list.
    if (ppList != nullptr) {
        const QLIBSZHASHSLOT *slots = Slots(hash);
        for (uint32_t i = 0; i < hash->nSlot; ++i) {
            if (slots[i].offKey != 0 && QLIBCSzListPush(ppList, At(hash, slots[i].offKey)) < 0) {
                return -1;
            }
        }
    }
    return static_cast<int>(hash->nItem);
}
