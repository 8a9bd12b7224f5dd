#ifndef KEST_SHARES_NFS_RULES_H
#define KEST_SHARES_NFS_RULES_H

// Rules and export entries, one into the other.

#include <cstdlib>
#include <cstring>

#include "kest_nfs.h"
#include "nfs_exports_reader.h"

namespace kest::shares::nfs {

constexpr int32_t kAnonUidSquash1024 = 1024;
constexpr int32_t kAnonUidOther = 1025;
constexpr int32_t kAnonGid = 100;

// The entry a rule is written as, for the path.
Entry EntryOfRule(const KEST_NFS_EXT_RULE &rule, const char *path);
// The rule an entry reads back as.
void RuleOfEntry(const KEST_NFS_EXPORTENT &entry, KEST_NFS_EXT_RULE *rule);

// A new empty head for the path: null with QLIB_ERR_BAD_PARAMETER when the path does not fit
// (or is null), QLIB_ERR_OUT_OF_MEMORY without memory.
KEST_NFS_RULE_LIST *NewHead(const char *path);

// Frees a chain of rules of either form.
template <typename Rule>
void FreeRules(Rule *rule)
{
    while (rule != nullptr) {
        Rule *next = rule->pNext;
        free(rule);
        rule = next;
    }
}

// Appends to *tail a rule of the other form for every rule of the chain,
// filled by copy(from, to) from a zeroed one: false without memory (the
// rules made so far stay linked for the caller to free).
template <typename From, typename To, typename Copy>
bool MapRules(const From *from, To **tail, Copy copy)
{
    for (; from != nullptr; from = from->pNext) {
        auto *to = static_cast<To *>(calloc(1, sizeof(To)));
        if (to == nullptr) {
            return false;
        }
        memcpy(to->szHost, from->szHost, sizeof to->szHost);
        to->readWrite = from->readWrite;
        to->squash = from->squash;
        to->sync = from->sync;
        copy(*from, *to);
        *tail = to;
        tail = &to->pNext;
    }
    return true;
}

// True when the path's rules also go into the exports map: on models with
// expansion units, and for USB and eSATA volumes.
bool MapEntryWanted(const char *path);

}  // namespace kest::shares::nfs

#endif
