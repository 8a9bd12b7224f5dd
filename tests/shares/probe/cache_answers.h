#ifndef KEST_TESTS_CACHE_ANSWERS_H
#define KEST_TESTS_CACHE_ANSWERS_H

// The answers of the share, user and group lookups as text, one line each,
// however the process came by them: a test's process with its caches, or
// the probe program started afresh (kest-cache-probe), which asks them with
// nothing kept.

#include <cstring>
#include <string>

#include "kest_group.h"
#include "kest_share.h"
#include "kest_user.h"
#include "qlib_bdb.h"

namespace kest::test {

// Every field of a record, as text.
inline std::string ShareRecordText(const KESTSHARE *share)
{
    if (share == nullptr) {
        return "<none>";
    }
    return std::string(share->szName) + "|" + share->szComment + "|" + share->szPath + "|" +
           share->szInvalidUsers + "|" + share->szWriteList + "|" + share->szReadList + "|" +
           std::to_string(share->accessType) + "|" + std::to_string(share->browseable) + "|" +
           std::to_string(share->ftpRestrict) + "|" + std::to_string(share->flags) + "|" +
           std::to_string(share->cbEncKey);
}

// The share of a path as a file service asks it.
inline std::string ShareAnswer(const std::string &path)
{
    KESTSHARE *share = nullptr;
    const int rc = KESTShareGetByAttrStr(path.c_str(), 1, &share);
    const std::string text = rc == 0 ? ShareRecordText(share) : "<none>";
    KESTShareFree(share);
    return text;
}

inline std::string UserUidAnswer(const std::string &name)
{
    KESTUSER *user = nullptr;
    const int rc = KESTUserGetFromDB(name.c_str(), &user);
    const std::string text = rc == 0 ? std::to_string(user->uid) : "<none>";
    KESTUserFree(user);
    return text;
}

inline std::string UidUserAnswer(unsigned uid)
{
    KESTUSER *user = nullptr;
    const int rc = KESTUserDBGetByUid(static_cast<uid_t>(uid), &user);
    const std::string text = rc == 0 ? std::string(user->szName) : "<none>";
    KESTUserFree(user);
    return text;
}

// The members the group set holds for the group (its name in upper case),
// "<none>" without a record, "<no set>" when the set does not open.
inline std::string GroupMembersAnswer(const std::string &upper)
{
    KEST_GROUP_DB *db = KESTGroupDBOpenDefault();
    if (db == nullptr) {
        return "<no set>";
    }
    const std::string key = upper + std::string(1, '\0');
    void *value = nullptr;
    size_t size = 0;
    std::string members = "<none>";
    if (QLIBCBdbGet(db->pName, key.data(), key.size(), &value, &size) == 0) {
        std::string line(static_cast<const char *>(value),
                         strnlen(static_cast<const char *>(value), size));
        size_t third = 0;
        for (int colons = 0; colons < 3 && third != std::string::npos; ++colons) {
            third = line.find(':', third);
            third = third == std::string::npos ? third : third + 1;
        }
        members = third == std::string::npos ? "<bad line>" : line.substr(third);
    }
    QLIBCBdbFree(value);
    KESTGroupDBClose(db);
    return members;
}

// The answer to one question: "share PATH", "user NAME", "uid N" or
// "group NAME".
inline std::string CacheAnswer(const std::string &question)
{
    const size_t space = question.find(' ');
    const std::string kind = question.substr(0, space);
    const std::string what = space == std::string::npos ? "" : question.substr(space + 1);
    if (kind == "share") {
        return ShareAnswer(what);
    }
    if (kind == "user") {
        return UserUidAnswer(what);
    }
    if (kind == "uid") {
        return UidUserAnswer(static_cast<unsigned>(std::stoul(what)));
    }
    if (kind == "group") {
        return GroupMembersAnswer(what);
    }
    return "<unknown question>";
}

}  // namespace kest::test

#endif
