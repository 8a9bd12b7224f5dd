#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

#include "err_keeper.h"
#include "kest_share.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "qlib_szlist.h"
#include "share_account_dbs.h"
#include "share_conf_reader.h"
#include "share_db_access.h"

namespace {

using kest::shares::share::AccountDbs;

// Texts one after another, each with its NUL: a section's pairs (key, value)
// or lines, kept in one allocation.
void AppendText(std::string &texts, const char *text)
{
    texts.append(text);
    texts.push_back('\0');
}

std::string PairsOf(const QLIBSZHASH *hash)
{
    std::string pairs;
    for (int i = 0; i < QLIBCSzHashSlotCount(hash); ++i) {
        const char *key = QLIBCSzHashSlotKey(hash, i);
        if (key != nullptr) {
            AppendText(pairs, key);
            AppendText(pairs, QLIBCSzHashSlotValue(hash, i));
        }
    }
    return pairs;
}

// smb.conf takes sections whose names differ only in case for one share (or
// one reserved section), each later key in place of the earlier: the
// database stores what it takes, under the first section's name. What each
// key has taken so far is kept for the length of the build.
class SameNames {
public:
    SameNames(KEST_SHARE_DB *db, AccountDbs &dbs) : db_(db), dbs_(dbs) {}

    void Store(const char *name, int type, const QLIBSZLIST *list, const QLIBSZHASH *hash)
    {
        std::string key;
        if (!KeyOf(name, type, key)) {
            Stored(kest::shares::share::SetOne(db_, list, hash, name, type, dbs_));
            return;
        }
        auto earlier = taken_.find(key);
        if (earlier == taken_.end()) {
            if (Stored(kest::shares::share::SetOne(db_, list, hash, name, type, dbs_))) {
                taken_.emplace(key,
                               Taken{name, type == KEST_SHARE_SECTION_SHARE ? PairsOf(hash)
                                                                            : ItemsOf(list, 1)});
            }
            return;
        }
        Taken &taken = earlier->second;
        if (type == KEST_SHARE_SECTION_SHARE) {
            StoreShare(taken, hash);
        } else {
            StoreReserved(taken, list);
        }
    }

private:
    struct Taken {
        std::string name;
        std::string texts;  // a share's pairs, or a reserved section's items
    };

    static bool KeyOf(const char *name, int type, std::string &key)
    {
        if (type != KEST_SHARE_SECTION_SHARE && type != KEST_SHARE_SECTION_RESERVED) {
            return false;
        }
        kest::core::ErrKeeper keep;
        if (kest::shares::ShareKey(name, key) != 0) {
            return false;
        }
        key.insert(0, type == KEST_SHARE_SECTION_RESERVED ? "#" : "");
        return true;
    }

    // The lines of a reserved section from the given one on; its first
    // item is its name.
    static std::string ItemsOf(const QLIBSZLIST *list, int from)
    {
        std::string items;
        for (int i = from; i < QLIBCSzListCount(list); ++i) {
            AppendText(items, QLIBCSzListItem(list, i));
        }
        return items;
    }

    // Each text of a kept run, in order.
    template <typename Visit>
    static void EachText(const std::string &texts, Visit visit)
    {
        for (size_t at = 0; at < texts.size(); at = texts.find('\0', at) + 1) {
            visit(texts.c_str() + at);
        }
    }

    static bool Stored(int rc)
    {
        if (rc != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d ShareDBSetOne() failed! kesterr=0x%04X", QLIBCErrGet());
        }
        return rc == 0;
    }

    void StoreShare(Taken &taken, const QLIBSZHASH *later)
    {
        kest::base::OwnedPtr<QLIBSZHASH, QLIBCSzHashFree> merged(QLIBCSzHashAlloc(1024));
        bool made = merged != nullptr;
        const char *pendingKey = nullptr;
        EachText(taken.texts, [&](const char *text) {
            if (pendingKey == nullptr) {
                pendingKey = text;
                return;
            }
            made = made && QLIBCSzHashSetValue(kest::base::Out(merged), pendingKey, text) >= 0;
            pendingKey = nullptr;
        });
        for (int i = 0; made && i < QLIBCSzHashSlotCount(later); ++i) {
            const char *key = QLIBCSzHashSlotKey(later, i);
            made = key == nullptr || QLIBCSzHashSetValue(kest::base::Out(merged), key,
                                                         QLIBCSzHashSlotValue(later, i)) >= 0;
        }
        KESTSHARE *share =
            made ? kest::shares::share::AllocFromConf(taken.name.c_str(), merged.get(), dbs_)
                 : nullptr;
        if (share == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d ShareAllocFromConf [%s] failed. kesterr=0x%04X",
                     taken.name.c_str(), QLIBCErrGet());
            Stored(-1);
            return;
        }
        // The same key: stored in place of the earlier sections' record.
        const int rc = KESTShareDBSet(db_, taken.name.c_str(), share);
        KESTShareFree(share);
        if (rc != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTShareDBSet failed. kesterr=0x%04X", QLIBCErrGet());
        }
        if (Stored(rc)) {
            taken.texts = PairsOf(merged.get());
        }
    }

    void StoreReserved(Taken &taken, const QLIBSZLIST *later)
    {
        // One section of every line in file order: the later lines still
        // come after the earlier.
        kest::base::OwnedPtr<QLIBSZLIST, QLIBCSzListFree> merged(QLIBCSzListAlloc(512));
        bool made =
            merged != nullptr && QLIBCSzListPush(kest::base::Out(merged), taken.name.c_str()) >= 0;
        const std::string items = taken.texts + ItemsOf(later, 1);
        EachText(items, [&](const char *item) {
            made = made && QLIBCSzListPush(kest::base::Out(merged), item) >= 0;
        });
        if (!made) {
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            Stored(-1);
            return;
        }
        if (Stored(kest::shares::share::SetOne(db_, merged.get(), nullptr, taken.name.c_str(),
                                               KEST_SHARE_SECTION_RESERVED, dbs_))) {
            taken.texts = items;
        }
    }

    KEST_SHARE_DB *db_;
    AccountDbs &dbs_;
    std::unordered_map<std::string, Taken> taken_;
};

}  // namespace

int kest::shares::BuildShareSections(FILE *stream, KEST_SHARE_DB *db)
{
    // A section that cannot be stored is left out; the build goes on.
    AccountDbs dbs;
    SameNames names(db, dbs);
    auto store = [&names](const char *name, int type, const QLIBSZLIST *list,
                          const QLIBSZHASH *hash) { names.Store(name, type, list, hash); };
    return kest::shares::share::ReadShareConf(stream, store);
}

int KESTShareDBBuild(FILE *pStream, KEST_SHARE_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pStream, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    if (kest::shares::BuildShareSections(pStream, pDb) != 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fileno(pStream), &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fstat() failed!! errno=%d/%m", errno);
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    if (QLIBCBdbConfSyncTimeSet(pDb->pDb, static_cast<int>(st.st_mtime)) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbConfSyncTimeSet() failed!! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}
