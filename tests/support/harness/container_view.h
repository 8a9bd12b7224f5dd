#ifndef KEST_TESTS_CONTAINER_VIEW_H
#define KEST_TESTS_CONTAINER_VIEW_H

// Packed lists and hashes as standard containers, for assertions, and
// handles that own them for the length of a test.

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qlib_szhash.h"
#include "qlib_szlist.h"

namespace kest::test {

inline std::vector<std::string> Items(const QLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.emplace_back(QLIBCSzListItem(list, i));
    }
    return items;
}

inline std::map<std::string, std::string> Pairs(const QLIBSZHASH *hash)
{
    std::map<std::string, std::string> pairs;
    for (int slot = 0; slot < QLIBCSzHashSlotCount(hash); ++slot) {
        if (const char *key = QLIBCSzHashSlotKey(hash, slot)) {
            pairs[key] = QLIBCSzHashSlotValue(hash, slot);
        }
    }
    return pairs;
}

// The handle's pointer is what functions that may grow the block update:
// pass &handle.p.
struct List {
    List() : p(QLIBCSzListAlloc(512)) {}
    explicit List(std::initializer_list<const char *> items) : List()
    {
        for (const char *item : items) {
            QLIBCSzListPush(&p, item);
        }
    }
    explicit List(const std::vector<std::string> &items) : List()
    {
        for (const std::string &item : items) {
            QLIBCSzListPush(&p, item.c_str());
        }
    }
    ~List() { QLIBCSzListFree(p); }
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    QLIBSZLIST *p;
};

struct Hash {
    Hash() : p(QLIBCSzHashAlloc(512)) {}
    explicit Hash(std::initializer_list<std::pair<const char *, const char *>> pairs) : Hash()
    {
        for (const auto &[key, value] : pairs) {
            QLIBCSzHashSetValue(&p, key, value);
        }
    }
    ~Hash() { QLIBCSzHashFree(p); }
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    QLIBSZHASH *p;
};

}  // namespace kest::test

#endif
