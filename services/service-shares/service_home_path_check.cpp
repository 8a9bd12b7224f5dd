// Whether a path lies in a user home: the homes root found among its first
// components, the user it names and whether that account has this home.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kest_service_home.h"
#include "kest_share.h"
#include "kest_user.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "text_lines.h"

namespace {

constexpr size_t kMaxPath = 4095;
// Deeper components never change the answer.
constexpr size_t kMaxComponents = 6;

// The path's first components, empty ones skipped.
std::vector<std::string> Components(const char *path)
{
    std::vector<std::string> parts;
    const char *at = path;
    while (*at != '\0' && parts.size() < kMaxComponents) {
        size_t cch = strcspn(at, "/");
        if (cch > 0) {
            parts.emplace_back(at, cch);
        }
        at += cch;
        at += *at == '/' ? 1 : 0;
    }
    return parts;
}

bool IsNumber(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Whether the path's first components are the homes root: 1 or 0, -1 on
// error. *pUserAt is where the components of the root, in it or not, end.
int InHomesRoot(const std::vector<std::string> &parts, int checkShare, size_t *pUserAt)
{
    if (!kest::core::StartsWith(parts[0], "volume")) {
        *pUserAt = 3;
        return parts[0] == "var" && parts[1] == "services" && parts[2] == "homes" ? 1 : 0;
    }
    size_t share = kest::core::StartsWith(parts[0], "volumeUSB") ? 2 : 1;
    *pUserAt = share + 1;
    if (share >= parts.size()) {
        return 0;
    }
    if (checkShare == 0) {
        return parts[share] == "homes" ? 1 : 0;
    }
    KESTSHARE *homes = nullptr;
    if (KESTShareGet("homes", &homes) != 0) {
        KESTShareFree(homes);
        if (QLIBCErrGet() == QLIB_ERR_SHARE_NOT_FOUND) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d KESTShareGet() failed! " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    std::string volumePart;
    for (size_t i = 0; i <= share; ++i) {
        volumePart += "/" + parts[i];
    }
    std::string sharePath = homes->szPath;
    KESTShareFree(homes);
    while (sharePath.size() > 1 && sharePath.back() == '/') {
        sharePath.pop_back();
    }
    // Whole components only: "/volume1/homesick" is no homes root.
    return volumePart.compare(0, sharePath.size(), sharePath) == 0 &&
                   (volumePart.size() == sharePath.size() || volumePart[sharePath.size()] == '/')
               ? 1
               : 0;
}

struct HomeFolder {
    int kind = 0;  // 0: the folder is no user home
    std::string user;
    std::string homePath;
};

// The user home that the components from `at` on name.
HomeFolder UserFolder(const std::vector<std::string> &parts, size_t at)
{
    HomeFolder home;
    const std::string &folder = parts[at];
    bool domain = kest::core::StartsWith(folder, "@DH-");
    if (!domain && !kest::core::StartsWith(folder, "@LH-")) {
        home.kind = KEST_HOME_KIND_LOCAL;
        home.user = folder;
        home.homePath = std::string(KEST_HOMES_LINK "/") + folder;
        return home;
    }
    std::string directory = folder.substr(folder.find('-') + 1);
    if (directory.empty() || at + 2 >= parts.size() || !IsNumber(parts[at + 1])) {
        return home;
    }
    const std::string &userFolder = parts[at + 2];
    size_t dash = userFolder.rfind('-');
    if (dash == std::string::npos || dash == 0 || !IsNumber(userFolder.substr(dash + 1))) {
        return home;
    }
    std::string user = userFolder.substr(0, dash);
    home.kind = domain ? KEST_HOME_KIND_DOMAIN : KEST_HOME_KIND_LDAP;
    home.user = domain ? directory + "\\" + user : user + "@" + directory;
    home.homePath =
        std::string(KEST_HOMES_LINK "/") + folder + "/" + parts[at + 1] + "/" + userFolder;
    return home;
}

// The record of the home into *ppResult: 0 or -1.
int FillResult(const HomeFolder &home, int checkShare, int checkUser,
               KEST_HOME_CHECK_RESULT **ppResult)
{
    std::unique_ptr<QLIBSZHASH, decltype(&QLIBCSzHashFree)> pairs(QLIBCSzHashAlloc(512),
                                                                  QLIBCSzHashFree);
    QLIBSZHASH *raw = pairs.get();
    if (raw == nullptr || QLIBCSzHashSetValue(&raw, "user name", home.user.c_str()) < 0 ||
        QLIBCSzHashSetValue(&raw, "home path", home.homePath.c_str()) < 0) {
        pairs.release();
        QLIBCSzHashFree(raw);
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate config hash!" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    pairs.release();
    pairs.reset(raw);
    if (KESTServiceHomeCheckResultAlloc(ppResult, raw) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to allocate check result!" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    KEST_HOME_CHECK_RESULT *result = *ppResult;
    result->check_share = checkShare;
    result->check_user = checkUser;
    result->home_kind = home.kind;
    result->home_enabled = KESTServiceUserHomeIsEnabled(home.kind, nullptr);
    result->expired = 0;
    return 0;
}

// 1 when the account exists with this home, 0 when not, -1.
int UserHasHome(const HomeFolder &home, KEST_HOME_CHECK_RESULT *result)
{
    KESTUSER *user = nullptr;
    int got = KESTUserGet(home.user.c_str(), &user);
    std::unique_ptr<KESTUSER, decltype(&KESTUserFree)> owned(user, KESTUserFree);
    if (got != 0) {
        return QLIBCErrGet() == QLIB_ERR_USER_NOT_FOUND ? 0 : -1;
    }
    if (KESTUserCheckExpired(user->expireDay) == 1) {
        result->expired = 1;
    }
    return home.homePath == user->szHome ? 1 : 0;
}

}  // namespace

int KESTServiceHomePathCheck(const char *szPath, int checkShare, int checkUser,
                             KEST_HOME_CHECK_RESULT **ppResult)
{
    QLIB_ARG_CHECK_TEXT(szPath != nullptr, "((void *)0) != szPath", 0, -1);
    QLIB_ARG_CHECK('/' == *szPath, 0, -1);
    QLIB_ARG_CHECK(NULL != ppResult, 0, -1);
    if (strlen(szPath) >= kMaxPath) {
        QLIB_LOG(LOG_ERR, "%s:%d Input length larget than KEST_MAXPATH! (errno=%m)");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Fail to tokenize %s! " QLIB_ERR_FMT, szPath, QLIB_ERR_ARGS);
        return -1;
    }
    std::vector<std::string> parts = Components(szPath);
    if (parts.size() < 3) {
        return 0;
    }
    size_t userAt = 0;
    int inRoot = InHomesRoot(parts, checkShare, &userAt);
    if (inRoot < 0) {
        return -1;
    }
    // Outside the root too the folder there names a user: the record says
    // whose home it would be.
    if (userAt >= parts.size()) {
        return 0;
    }
    HomeFolder home = UserFolder(parts, userAt);
    if (home.kind == 0) {
        return 0;
    }
    if (FillResult(home, checkShare, checkUser, ppResult) != 0) {
        return -1;
    }
    if (inRoot == 0) {
        return 0;
    }
    if (checkShare == 1 && (*ppResult)->home_enabled != 1) {
        return 0;
    }
    if (checkUser == 1) {
        return UserHasHome(home, *ppResult);
    }
    return 1;
}
