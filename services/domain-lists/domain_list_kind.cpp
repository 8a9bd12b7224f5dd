/*
 * Maps a kind number to its set of files and builds the per-domain list names from it. RefreshList
 * uses the same table to find the file whose age decides whether a new fetch is started.
 */
#include "domain_list_kind.h"

#include "domain/text_checks.h"
#include "shared_names.h"
#include "wini.h"
#include "wini_domain_list.h"

namespace kest::services::domain {

namespace {

// KindOf indexes this by the kind number, so users must stay at 0 and groups at 1.
const ListKind kKinds[] = {
    {KEST_DOMAIN_USER_PID_FILE, "/usr/kest/etc/private/domain_user",
     "/usr/kest/etc/private/domain_user.tmp", WINI_DOMAIN_USER_DB, "user", "user"},
    {KEST_DOMAIN_GROUP_PID_FILE, "/usr/kest/etc/private/domain_group",
     "/usr/kest/etc/private/domain_group.tmp", WINI_DOMAIN_GROUP_DB, "group", "group"},
};

}  // namespace

const ListKind *KindOf(int kind)
{
    return kind == WINI_DOMAIN_USER || kind == WINI_DOMAIN_GROUP ? &kKinds[kind] : nullptr;
}

std::string ListFileOf(const ListKind &kind, const std::string &domain)
{
    std::string upper;
    // The name is checked again after upper-casing, because the upper-cased text is what goes into
    // the path.
    if (!NameSafeInPath(domain) || !Upper(domain, &upper) || !NameSafeInPath(upper) ||
        upper.size() >= 128) {
        return std::string();
    }
    // For users, "corp" gives /usr/kest/etc/private/domain_user.CORP.
    return std::string(kind.list) + "." + upper;
}

int RefreshList(int kind, int force)
{
    const ListKind *paths = KindOf(kind);
    if (paths == nullptr) {
        return -1;
    }
    if (!force && !WINIIsListStale(paths->list)) {
        return 0;
    }
    // A null domain asks for all of them.
    return WINIDomainUGUpdate(kind, nullptr) == 0 ? 0 : -1;
}

}  // namespace kest::services::domain
