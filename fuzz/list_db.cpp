// String lists stored in the key-value databases: a stored value is outside
// input, unpacked into a list block that the list operations then work on,
// and whose items callers set into string hashes. Whatever unpacks must stand
// every operation, a list packs and unpacks to the same items, and a hash
// gives back the last value set for each key.

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qlib_bdb.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "support/harness/container_view.h"

namespace {

using kest::test::Items;

// Packs and unpacks the list: the same items in the same order and mode.
void CheckRoundTrip(const QLIBSZLIST *list)
{
    void *packed = QLIBIListDBPack(list, list->cbAlloc);
    KEST_FUZZ_CHECK(packed != nullptr);
    QLIBSZLIST *back = QLIBCListDBUnpack(packed, list->cbAlloc);
    KEST_FUZZ_CHECK(back != nullptr);
    KEST_FUZZ_CHECK(Items(back) == Items(list) && back->sortMode == list->sortMode);
    QLIBCSzListFree(back);
    free(packed);
}

// Every kind of operation on the list, the texts taken from the input.
void Exercise(QLIBSZLIST *&list, const std::vector<std::string> &texts)
{
    for (const std::string &text : texts) {
        QLIBCSzListFind(list, text.c_str());
        QLIBCSzListCaseFind(list, text.c_str());
    }
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        std::string item = QLIBCSzListItem(list, i);
        QLIBCSzListFind(list, item.c_str());
        QLIBCSzListCaseFind(list, item.c_str());
    }
    char *joined = nullptr;
    int joinedSize = 0;
    QLIBCSzListJoin(list, ",", &joined, &joinedSize);
    free(joined);
    for (size_t i = 0; i < texts.size() && i < 8; ++i) {
        const char *text = texts[i].c_str();
        switch (texts[i].size() % 5) {
        case 0:
            QLIBCSzListPush(&list, text);
            break;
        case 1:
            QLIBCSzListInsert(&list, static_cast<int>(texts[i].size() % 7), text);
            break;
        case 2:
            QLIBCSzListSet(&list, static_cast<int>(i), text);
            break;
        case 3:
            QLIBCSzListRemove(list, static_cast<int>(i));
            break;
        default:
            QLIBCSzListUnshift(&list, text);
            break;
        }
        KEST_FUZZ_CHECK(list != nullptr);
    }
    QLIBSZLIST *copy = QLIBCSzListAlloc(0);
    for (const std::string &text : texts) {
        QLIBCSzListPush(&copy, text.c_str());
    }
    QLIBSZLIST *both = QLIBCSzListOr(&list, copy, QLIB_SZLIST_NEW_LIST);
    QLIBSZLIST *common = QLIBCSzListAnd(&list, copy, QLIB_SZLIST_NEW_LIST);
    QLIBCSzListFree(both);
    QLIBCSzListFree(common);
    QLIBCSzListFree(copy);
    QLIBCSzListCompact(list);
    QLIBCSzListSetSortMode(list, QLIB_SZLIST_CASE_SORTED);
    QLIBCSzListSetSortMode(list, QLIB_SZLIST_SORTED);
}

// The items as key, value, key, value ... in a hash, some removed again.
void CheckHash(const QLIBSZLIST *list)
{
    std::vector<std::string> items = Items(list);
    QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
    KEST_FUZZ_CHECK(hash != nullptr);
    std::map<std::string, std::string> expected;
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        KEST_FUZZ_CHECK(QLIBCSzHashSetValue(&hash, items[i].c_str(), items[i + 1].c_str()) >= 0);
        expected[items[i]] = items[i + 1];
        if (items[i + 1].size() % 3 == 0) {
            QLIBCSzHashRemoveKey(hash, items[i].c_str());
            expected.erase(items[i]);
        }
    }
    for (const auto &[key, value] : expected) {
        const char *got = QLIBCSzHashGetValue(hash, key.c_str());
        KEST_FUZZ_CHECK(got != nullptr && value == got);
    }
    QLIBSZLIST *keys = QLIBCSzListAlloc(0);
    KEST_FUZZ_CHECK(QLIBCSzHashEnumKey(hash, &keys) >= 0);
    KEST_FUZZ_CHECK(static_cast<size_t>(QLIBCSzListCount(keys)) == expected.size());
    QLIBCSzListFree(keys);
    QLIBCSzHashFree(hash);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> texts;
    for (const std::string &field : kest::fuzz::Fields(data, size, 16)) {
        if (!field.empty()) {
            texts.push_back(field.c_str());
        }
    }

    // The input as a stored value.
    if (QLIBSZLIST *stored = QLIBCListDBUnpack(data, size)) {
        KEST_FUZZ_CHECK(stored->cbAlloc <= size);
        CheckRoundTrip(stored);
        CheckHash(stored);
        Exercise(stored, texts);
        CheckRoundTrip(stored);
        QLIBCSzListFree(stored);
    }

    // A list made of the input's texts, in the mode its first byte names.
    QLIBSZLIST *list = QLIBCSzListAlloc(size > 0 ? data[0] : 0);
    const int modes[] = {QLIB_SZLIST_UNSORTED, QLIB_SZLIST_SORTED, QLIB_SZLIST_CASE_SORTED};
    QLIBCSzListSetSortMode(list, modes[size > 0 ? data[0] % 3 : 0]);
    for (const std::string &text : texts) {
        QLIBCSzListPush(&list, text.c_str());
    }
    CheckRoundTrip(list);
    Exercise(list, texts);
    CheckRoundTrip(list);
    QLIBCSzListFree(list);
    return 0;
}
