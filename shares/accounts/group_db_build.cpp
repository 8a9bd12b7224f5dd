#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "account_build.h"
#include "account_files.h"
#include "account_names.h"
#include "kest_group.h"
#include "qlib_err.h"
#include "qlib_log.h"

using kest::shares::kGroupDescFile;
using kest::shares::kGroupFile;

namespace {

using kest::shares::LineFile;

// The live user databases, closed when the step ends.
struct UserDbs {
    KEST_USER_DB *db = KESTUserDBOpenDefault();
    ~UserDbs() { KESTUserDBClose(db); }
};

// One group line: its first three fields and the members that have an
// account. -1 ends the build.
int StoreGroup(KEST_GROUP_DB *pDb, KEST_USER_DB *users, const std::vector<std::string> &fields,
               const std::string &line, char **members, size_t *membersSize)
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
    if (KESTUserGetValidUserList2(line.c_str() + third, members, membersSize, nullptr, users) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTUserGetValidUserList2() failed! kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    // The cleaned list is stored whole: a cut name could name another account.
    std::string value = line.substr(0, third - 1) + ":" + *members;
    if (kest::shares::SetText(pDb->pName, upper, value) != 0 ||
        QLIBCBdbSet(pDb->pId, kest::shares::IdKey(gid).data(), 17, upper.c_str(), upper.size() + 1) != 0) {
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
    UserDbs users;
    if (users.db == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    char *members = nullptr;
    size_t membersSize = 0;
    int rc = 0;
    std::string line;
    std::vector<std::string> fields;
    while (rc == 0 && file.NextRecord(line, fields)) {
        if (fields.size() >= 4) {
            rc = StoreGroup(pDb, users.db, fields, line, &members, &membersSize);
        }
    }
    free(members);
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
    if (GroupsBuild(pDb) != 0 ||
        kest::shares::NextIdBuild(pDb->pId, kGroupFile, "_@GID__INDEX@_", 65536, 95536, "#CURRENT_GID") != 0) {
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
