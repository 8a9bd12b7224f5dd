#ifndef KEST_SHARES_USER_VALID_LIST_H
#define KEST_SHARES_USER_VALID_LIST_H

// The build of a valid user list against settings asked once: a build of
// the share database cleans thousands of lists, and each asking reads the
// domain's settings and checks two caches' staleness.

#include <cstddef>
#include <unordered_map>
#include <string>
#include <utility>

#include "kest_group.h"
#include "kest_user.h"

namespace kest::shares {

struct ValidListContext {
    KEST_GROUP_DB *groups = nullptr;
    KEST_USER_DB *users = nullptr;
    bool member = false;
    bool samba = false;
    bool groupCacheDue = false;  // domain groups taken as they are
    bool userCacheDue = false;   // domain users taken as they are
    // Whether each group asked is stored, and its stored name, by its upper
    // name: a group's record holds its members, read whole at every lookup.
    mutable std::unordered_map<std::string, std::pair<bool, std::string>> groupNames;
    // The same names recur in the lists of a build's shares, and each asking
    // goes through ICU three times and reads the user's record: by its text,
    // whether a name is passed over and its upper form; by its upper name,
    // the stored name of each user found.
    struct NameForm {
        bool passed = false;
        std::string upper;
    };
    mutable std::unordered_map<std::string, NameForm> nameForms;
    mutable std::unordered_map<std::string, std::string> storedUsers;
};

// Asks the domain's settings and the caches' staleness for the databases.
ValidListContext ValidListContextGet(KEST_GROUP_DB *pGroupDb, KEST_USER_DB *pUserDb);
// KESTUserValidListBuild with the settings given.
int ValidListBuild(const char *const *rgszNames, char **ppszOut, size_t *pcbOut,
                   const ValidListContext &context);
// KESTUserGetValidUserList2 with the settings given.
int ValidListFromText(const char *szList, char **ppszOut, size_t *pcbOut,
                      const ValidListContext &context);

}  // namespace kest::shares

#endif
