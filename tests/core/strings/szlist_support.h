#ifndef KEST_TESTS_SZLIST_SUPPORT_H
#define KEST_TESTS_SZLIST_SUPPORT_H

// Builds string lists for tests and reads them back, checking the block's
// bookkeeping on the way.

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "qlib_szlist.h"

namespace kest::test {

// Owns a list; functions that may move it get addr().
class List {
public:
    explicit List(int size = 0) : list_(QLIBCSzListAlloc(size)) {}
    List(std::initializer_list<const char *> items, int mode = QLIB_SZLIST_UNSORTED)
        : list_(QLIBCSzListAlloc(0))
    {
        QLIBCSzListSetSortMode(list_, mode);
        for (const char *item : items) {
            EXPECT_GE(QLIBCSzListPush(&list_, item), 0) << item;
        }
    }
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { QLIBCSzListFree(list_); }

    PQLIBSZLIST get() const { return list_; }
    PQLIBSZLIST *addr() { return &list_; }
    PQLIBSZLIST operator->() const { return list_; }

private:
    PQLIBSZLIST list_;
};

inline bool IsPlaceholder(const QLIBSZLIST *list, int index)
{
    return QLIBCSzListItem(list, index) == reinterpret_cast<const char *>(list) + list->offEmpty;
}

// Fails the test when the block's bookkeeping does not add up.
inline void ExpectSound(const QLIBSZLIST *list)
{
    ASSERT_NE(list, nullptr);
    const char *base = reinterpret_cast<const char *>(list);
    ASSERT_GE(list->cbAlloc, 512u);
    ASSERT_EQ(list->offEmpty, list->cbAlloc - 1);
    ASSERT_EQ(base[list->offEmpty], '\0');
    ASSERT_LE(list->offLowest, list->cbAlloc);
    // header + offsets + free + texts = the block
    ASSERT_EQ(24u + 4u * list->nItem + list->cbFree + (list->cbAlloc - list->offLowest),
              list->cbAlloc);
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        const char *text = QLIBCSzListItem(list, i);
        ASSERT_GE(text, base + list->offLowest) << "item " << i;
        ASSERT_LT(text, base + list->cbAlloc) << "item " << i;
        ASSERT_NE(memchr(text, '\0', base + list->cbAlloc - text), nullptr) << "item " << i;
    }
}

inline std::vector<std::string> Items(const QLIBSZLIST *list)
{
    ExpectSound(list);
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.emplace_back(QLIBCSzListItem(list, i));
    }
    return items;
}

}  // namespace kest::test

#endif
