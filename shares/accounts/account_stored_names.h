#ifndef KEST_SHARES_ACCOUNT_STORED_NAMES_H
#define KEST_SHARES_ACCOUNT_STORED_NAMES_H

// What a set whose members are cleaned against the user set takes from it:
// whether each name has an account, and the name's stored form. A user build
// notes every name it stores and keeps, in its name file, the hash of the
// stored form of each name it answers for (the last record of its key) and a
// digest of them all. The group set records the digest it was cleaned
// against: while the live user set's is the same, every member comes out of
// a cleaning as it did; when it is not, a line whose members all have the
// same stored form in the live set still does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qlib_bdb.h"

namespace kest::shares {

class StoredNames {
public:
    // For the time of the build of the name file `db`: what LdapListBuild
    // stores into it is noted too.
    explicit StoredNames(QLIBBDB *db);
    ~StoredNames();
    StoredNames(const StoredNames &) = delete;
    StoredNames &operator=(const StoredNames &) = delete;

    // A name stored under its upper form, a later one of the same upper form
    // in place of the earlier.
    void Add(const std::string &upper, const std::string &stored);
    // The hashes and their digest into the name file. 0, or -1 logged.
    int Store() const;

    // Adds to the build of `db` under way, if any.
    static void Note(QLIBBDB *db, const std::string &upper, const std::string &stored);

private:
    QLIBBDB *db_;
    std::vector<std::pair<uint64_t, uint64_t>> entries_;  // hashes of upper and stored form
};

// The hash of a name's stored form, given whole or as bytes.
uint64_t StoredNameHash(const char *stored, size_t length);
inline uint64_t StoredNameHash(const std::string &stored)
{
    return StoredNameHash(stored.data(), stored.size());
}
// The digest the user set's name file holds, or "" when it holds none.
std::string StoredNamesDigestOf(QLIBBDB *db);
// Its hashes, sorted; false when it holds none that can be read.
bool LoadStoredNameHashes(QLIBBDB *db, std::vector<uint64_t> &hashes);

// The key of the digest in the user set's name file.
inline constexpr char kStoredNamesDigestKey[] = "#KEST@NAMES@SUM";

}  // namespace kest::shares

#endif
