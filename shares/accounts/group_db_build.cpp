#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "account_build.h"
#include "account_db_set.h"
#include "account_files.h"
#include "account_lock.h"
#include "account_names.h"
#include "account_sources.h"
#include "account_stored_names.h"
#include "err_keeper.h"
#include "group_db_set.h"
#include "kest_group.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "owned_ptr.h"

using kest::shares::kGroupDescFile;
using kest::shares::kGroupFile;

namespace {

using kest::shares::LineFile;

// The user set's name hashes, each found in a probe or two: a group
// line can name every user.
class StoredNameSet {
public:
    void Fill(const std::vector<uint64_t> &hashes)
    {
        size_t size = 16;
        while (size < 2 * hashes.size()) {
            size *= 2;
        }
        mask_ = size - 1;
        slots_.assign(size, 0);
        for (uint64_t hash : hashes) {
            if (hash == 0) {
                zero_ = true;
                continue;
            }
            size_t at = static_cast<size_t>(hash) & mask_;
            while (slots_[at] != 0 && slots_[at] != hash) {
                at = (at + 1) & mask_;
            }
            slots_[at] = hash;
        }
    }

    bool Holds(uint64_t hash) const
    {
        if (hash == 0 || slots_.empty()) {
            return hash == 0 && zero_;
        }
        for (size_t at = static_cast<size_t>(hash) & mask_;; at = (at + 1) & mask_) {
            if (slots_[at] == hash) {
                return true;
            }
            if (slots_[at] == 0) {
                return false;
            }
        }
    }

private:
    std::vector<uint64_t> slots_;  // 0: empty
    size_t mask_ = 0;
    bool zero_ = false;
};

// The live group names, for lines that are clean already. A line stored as
// it reads was clean against the user set of that build, and cleaning it
// again gives it back unchanged while each of its members has the same
// stored form: so while the user set's names are those the live group set
// was cleaned against, such a line needs no lookup of each member, and
// against other names only each member's hash is looked for among them.
// Domain members are taken or dropped by settings that change with time, so
// a line naming one is cleaned again.
class LiveGroupNames {
public:
    LiveGroupNames(const std::string &userNames, QLIBBDB *userNameDb)
    {
        const std::string groups = std::string(KEST_GROUP_DB_BASE) + ".name.3827";
        // Not finding it is no failure of the build.
        kest::core::ErrKeeper keep;
        // Only a file of ours that no one else can have changed.
        bool trusted = false;
        db_.reset(kest::shares::OpenLiveDb(groups, {"", 0, 0644}, true, &trusted));
        std::string cleanedAgainst;
        if (db_ == nullptr || userNames.empty() ||
            kest::shares::GetText(db_.get(), kest::shares::kGroupUserNamesKey, cleanedAgainst) !=
                0) {
            db_.reset();
            return;
        }
        same_ = cleanedAgainst == userNames;
        std::vector<uint64_t> hashes;
        if (!same_) {
            if (!kest::shares::LoadStoredNameHashes(userNameDb, hashes)) {
                db_.reset();
                return;
            }
            names_.Fill(hashes);
        }
    }
    LiveGroupNames(const LiveGroupNames &) = delete;
    LiveGroupNames &operator=(const LiveGroupNames &) = delete;

    bool Clean(const std::string &upper, const std::string &line, size_t members) const
    {
        std::string stored;
        return db_ != nullptr && line.find('\\') == std::string::npos &&
               line.find('\0') == std::string::npos &&
               kest::shares::GetText(db_.get(), upper, stored) == 0 && stored == line &&
               (same_ || MembersStored(line, members));
    }

private:
    // Whether each member from the offset on is a stored name of the user set.
    bool MembersStored(const std::string &line, size_t at) const
    {
        while (at < line.size()) {
            size_t comma = line.find(',', at);
            comma = comma == std::string::npos ? line.size() : comma;
            if (!names_.Holds(kest::shares::StoredNameHash(line.data() + at, comma - at))) {
                return false;
            }
            at = comma + 1;
        }
        return true;
    }

    kest::base::OwnedPtr<QLIBBDB, QLIBCBdbClose> db_;
    bool same_ = false;
    StoredNameSet names_;
};

// One group line: its first three fields and the members that have an
// account. -1 ends the build.
int StoreGroup(KEST_GROUP_DB *pDb, KEST_USER_DB *users, const LiveGroupNames &live,
               const std::vector<std::string> &fields, const std::string &line, char **members,
               size_t *membersSize)
{
    std::string upper;
    if (!kest::shares::UpperName(fields[0].c_str(), upper)) {
        return -1;
    }
    uint32_t gid = 0;
    if (!kest::shares::ParseId(fields[2], gid)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // Everything after the third colon is the member list.
    size_t third = 0;
    for (int colons = 0; colons < 3; ++colons) {
        third = line.find(':', third) + 1;
    }
    std::string value;
    if (live.Clean(upper, line, third)) {
        value = line;
    } else {
        if (KESTUserGetValidUserList2(line.c_str() + third, members, membersSize, nullptr, users) !=
            0) {
            QLIB_LOG(LOG_ERR, "%s:%d KESTUserGetValidUserList2() failed! kesterr=0x%04X",
                     QLIBCErrGet());
            return -1;
        }
        // The cleaned list is stored whole: a cut name could name another account.
        value = line.substr(0, third - 1) + ":" + *members;
    }
    if (kest::shares::SetText(pDb->pName, upper, value) != 0 ||
        QLIBCBdbSet(pDb->pId, kest::shares::IdKey(gid).data(), 17, upper.c_str(),
                    upper.size() + 1) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbSet() failed! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    return 0;
}

int GroupsBuild(KEST_GROUP_DB *pDb)
{
    LineFile file(kGroupFile);
    if (!file.Opened()) {
        return -1;
    }
    // The live user databases, given back when the step ends.
    kest::base::OwnedPtr<KEST_USER_DB, kest::shares::KeepUserDb> users(
        kest::shares::TakeCheckedUserDb());
    if (users.get() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    const std::string userNames = kest::shares::StoredNamesDigestOf(users->pName);
    const LiveGroupNames live(userNames, users->pName);
    char *members = nullptr;
    size_t membersSize = 0;
    int rc = 0;
    std::string line;
    std::vector<std::string> fields;
    while (rc == 0 && file.NextRecord(line, fields)) {
        if (fields.size() >= 4) {
            rc = StoreGroup(pDb, users.get(), live, fields, line, &members, &membersSize);
        }
    }
    free(members);
    if (rc == 0 && !userNames.empty() &&
        kest::shares::SetText(pDb->pName, kest::shares::kGroupUserNamesKey, userNames) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCBdbSet() failed! kesterr=0x%04X", QLIBCErrGet());
        rc = -1;
    }
    return rc == 0 && file.ReadToEnd("%s:%d feof failed. errno=%d/%m") ? 0 : -1;
}

int DescriptionsBuild(KEST_GROUP_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb->pDesc, 0, -1);
    return kest::shares::LinesByFirstField(pDb->pDesc, kGroupDescFile, ":",
                                           "%s:%d %s format error, group name = %s",
                                           "%s:%d feof failed. errno=%d/%m");
}

}  // namespace

int KESTGroupDBBuild(KEST_GROUP_DB *pDb)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pName, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDb->pId, 0, -1);
    kest::shares::SourceSnapshots sources({kGroupFile, kGroupDescFile});
    if (GroupsBuild(pDb) != 0 || kest::shares::NextIdBuild(pDb->pId, kGroupFile, "_@GID__INDEX@_",
                                                           65536, 95536, "#CURRENT_GID") != 0) {
        return -1;
    }
    if (GroupDBLDAPBuild(pDb->pName) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d GroupDBLDAPBuild() failed! " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        kest::shares::LogLdapListFailure();
    }
    if (DescriptionsBuild(pDb) != 0) {
        return -1;
    }
    return GroupDbConfSyncTimeSet(pDb, nullptr, nullptr);
}
