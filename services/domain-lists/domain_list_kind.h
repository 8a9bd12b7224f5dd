#ifndef KEST_SERVICES_DOMAIN_LIST_KIND_H
#define KEST_SERVICES_DOMAIN_LIST_KIND_H

// The files of one kind of domain list (users 0, groups 1).

#include <string>

namespace kest::services::domain {

struct ListKind {
    const char *pidFile;    // the running fetch's process group leader
    const char *list;       // list files are <list>.<DOMAIN>; the path alone marks the last fetch
    const char *temporary;  // <temporary>.<DOMAIN>.<fetcher's pid>
    const char *database;
    const char *name;    // in log lines
    const char *object;  // what the listing command lists
};

// Null for a kind other than 0 and 1.
const ListKind *KindOf(int kind);

// The list file of a domain (its name upper-cased), or empty when the name
// cannot stand in a file name.
std::string ListFileOf(const ListKind &kind, const std::string &domain);

// Starts a fetch of every domain's names of the kind when forced or when
// the last fetch is old.
int RefreshList(int kind, int force);

}  // namespace kest::services::domain

#endif
