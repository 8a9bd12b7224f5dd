// The names a user build stores, as hashes of their stored forms and a
// digest, for the sets cleaned against it.

#include "account_stored_names.h"

#include <algorithm>
#include <cstdio>

#include "account_names.h"
#include "err_keeper.h"
#include "little_endian.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::shares {

namespace {

// The key is stored with its terminating null, as sizeof counts it, and the reader must pass the
// same length to find it.
constexpr char kHashesKey[] = "#KEST@NAMES";

// 64-bit FNV-1a, its bits spread by a final mix: names differ little.
uint64_t HashBytes(const void *data, size_t size, uint64_t hash = 0xCBF29CE484222325ull)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 33);
}

std::vector<StoredNames *> &NameBuilds()
{
    // Built at the first call and kept for the life of the process. It owns none of its pointers:
    // an entry stands from its object's constructor to its destructor.
    static std::vector<StoredNames *> building;
    return building;
}

}  // namespace

StoredNames::StoredNames(QLIBBDB *db) : db_(db)
{
    NameBuilds().push_back(this);
}

StoredNames::~StoredNames()
{
    std::vector<StoredNames *> &building = NameBuilds();
    // Removed by address, so builds may end in another order than they began.
    building.erase(std::remove(building.begin(), building.end(), this), building.end());
}

void StoredNames::Add(const std::string &upper, const std::string &stored)
{
    entries_.emplace_back(HashBytes(upper.data(), upper.size()), StoredNameHash(stored));
}

void StoredNames::Note(QLIBBDB *db, const std::string &upper, const std::string &stored)
{
    // With no build under way for this handle nothing is added, so a caller need not know whether
    // one is.
    for (StoredNames *names : NameBuilds()) {
        if (names->db_ == db) {
            names->Add(upper, stored);
        }
    }
}

int StoredNames::Store() const
{
    // The last record of each key is the one the set answers with.
    std::vector<std::pair<uint64_t, uint64_t>> byKey = entries_;
    // Stable, so records of one key keep the order they were added in, and the last of each run is
    // the newest. With A hashing below B, (A,1), (B,2), (A,3) becomes (A,1), (A,3), (B,2), and the
    // loop keeps 3 and 2.
    std::stable_sort(byKey.begin(), byKey.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<uint64_t> hashes;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i + 1 == byKey.size() || byKey[i + 1].first != byKey[i].first) {
            hashes.push_back(byKey[i].second);
        }
    }
    // Sorted by value, so the digest does not depend on the order in which the names were added.
    std::sort(hashes.begin(), hashes.end());
    std::string stored;
    // The count takes 8 bytes and each hash 8 more, so two names make 24. A build without names
    // still stores a count of 0 and a digest, which "" never equals.
    kest::base::AppendLe(stored, hashes.size(), 8);
    for (uint64_t hash : hashes) {
        kest::base::AppendLe(stored, hash, 8);
    }
    char digest[17];
    snprintf(digest, sizeof digest, "%016llx",
             static_cast<unsigned long long>(HashBytes(stored.data(), stored.size())));
    // The digest goes in only after the hashes did: a reader that finds it can expect them too.
    if (QLIBCBdbSet(db_, kHashesKey, sizeof kHashesKey, stored.data(), stored.size()) != 0 ||
        SetText(db_, kStoredNamesDigestKey, digest) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbSet() failed! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

uint64_t StoredNameHash(const char *stored, size_t length)
{
    return HashBytes(stored, length);
}

std::string StoredNamesDigestOf(QLIBBDB *db)
{
    core::ErrKeeper keep;
    std::string digest;
    if (db == nullptr || GetText(db, kStoredNamesDigestKey, digest) != 0) {
        digest.clear();
    }
    return digest;
}

bool LoadStoredNameHashes(QLIBBDB *db, std::vector<uint64_t> &hashes)
{
    core::ErrKeeper keep;
    void *value = nullptr;
    size_t size = 0;
    std::string stored;
    if (db != nullptr && QLIBCBdbGet(db, kHashesKey, sizeof kHashesKey, &value, &size) == 0) {
        stored.assign(static_cast<const char *>(value), size);
    }
    QLIBCBdbFree(value);
    size_t at = 0;
    uint64_t count = 0;
    // The count is checked before it sizes the vector, and by division, since multiplying a
    // damaged count could overflow. Of 24 bytes 16 follow the count, so it must be 2; 20 bytes
    // leave 12, and the remainder of 4 refuses them.
    if (!kest::base::TakeLe(stored, at, 8, count) || (stored.size() - at) / 8 != count ||
        (stored.size() - at) % 8 != 0) {
        return false;
    }
    hashes.resize(static_cast<size_t>(count));
    for (uint64_t &hash : hashes) {
        kest::base::TakeLe(stored, at, 8, hash);
    }
    return true;
}

}  // namespace kest::shares
