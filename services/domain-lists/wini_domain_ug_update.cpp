/*
 * Starts a background fetch of one kind of domain list, for one domain or for all trusted ones.
 * The domain list is prepared first, then a fetch already running ends the call, and only then are
 * stale files removed and the work detached. The detached work calls WINIGetDomainUGEx, which does
 * the fetching, so the caller learns only that it was started.
 */
#include <cerrno>
#include <dirent.h>
#include <set>
#include <string>
#include <unistd.h>

#include "domain/trust_checks.h"
#include "domain/domain_files.h"
#include "child_work.h"
#include "domain_list_kind.h"
#include "path_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"
#include "wini_domain_list.h"

using namespace kest::services;

namespace {

// Removes the kind's list files of domains that are no longer listed, and
// the temporaries of fetches that ended. The lists of listed domains stay:
// a fetch that fails keeps them.
void RemoveUnlisted(const domain::ListKind &kind, const QLIBSZLIST *domains)
{
    std::set<std::string> kept;
    for (int i = 0; i < QLIBCSzListCount(domains); ++i) {
        std::string file = domain::ListFileOf(kind, QLIBCSzListItem(domains, i));
        if (!file.empty()) {
            kept.insert(file);
        }
    }
    // For users this is "domain_user.". The dot keeps the bare domain_user file, which marks the
    // last fetch, out of the sweep, while domain_user.tmp.CORP.412 still matches and goes.
    std::string prefix =
        std::string(kind.list).substr(std::string(domain::kPrivateDir).size() + 1) + ".";
    DIR *dir = opendir(domain::kPrivateDir);
    if (dir == nullptr) {
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        std::string path = std::string(domain::kPrivateDir) + "/" + entry->d_name;
        if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0 &&
            kept.count(path) == 0) {
            unlink(path.c_str());
        }
    }
    closedir(dir);
}

}  // namespace

int WINIDomainUGUpdate(int kind, const char *szDomain)
{
    if (!domain::TrustSupported()) {
        return -1;
    }
    const domain::ListKind *paths = domain::KindOf(kind);
    if (paths == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A given domain names its list files.
    if (szDomain != nullptr &&
        !kest::core::CheckPathComponent(szDomain, kest::core::kPathComponentMax,
                                        QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return -1;
    }
    PQLIBSZLIST domains = QLIBCSzListAlloc(512);
    if (domains == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    bool listed = szDomain != nullptr ? QLIBCSzListPush(&domains, szDomain) >= 0
                                      : WINIGetAllTrustDomain(&domains) == 0;
    if (!listed) {
        QLIBCSzListFree(domains);
        return -1;
    }
    // A running fetch counts as success. This must come before RemoveUnlisted, which would delete
    // the temporaries that fetch is writing.
    if (domain::FetchRunning(paths->pidFile)) {
        QLIBCSzListFree(domains);
        return 0;
    }
    // With a single domain the list holds just that one, so a sweep would delete the lists of all
    // the others.
    if (szDomain == nullptr) {
        RemoveUnlisted(*paths, domains);
    }
    // A failure inside the work is only logged; it cannot change this function's result.
    bool started = kest::core::DetachWork([&] {
        if (WINIGetDomainUGEx(kind, &domains) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d query domain user/group fail using specify domain=%s",
                     szDomain != nullptr ? szDomain : "");
        }
    });
    if (!started) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to fork(). errno=[%d/%m]", errno);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        QLIBCSzListFree(domains);
        return -1;
    }
    QLIBCSzListFree(domains);
    QLIB_LOG(LOG_INFO, "%s:%d domain %s starts building.", paths->name);
    return 0;
}
