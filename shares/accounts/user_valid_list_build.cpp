/*
 * Cleans a list of user and group names: drops the unknown and the repeated, and gives the rest
 * their stored spelling, joined with commas. Walk takes each name through FormOf, which decides
 * whether it is passed over and finds its upper form, and then through Take, which looks it up;
 * Write puts the result into the caller's buffer. The context carries the databases, the domain
 * settings and the lookup caches, which are mutable and fill up while lists are built, so one
 * context must not be used from two threads at once.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "account_lookups.h"
#include "kest_group.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"
#include "qlib_unicode.h"
#include "user_valid_list.h"

namespace {

using Context = kest::shares::ValidListContext;

// The stored form of a name is that name in another case: at most four
// bytes for each byte of it.
int StoredNameSize(const std::string &name)
{
    // A name of 123 bytes gives 4 * 123 + 1 = 493, the minimum; one of 124 bytes needs 497.
    return static_cast<int>(std::max<size_t>(493, 4 * name.size() + 1));
}

// The name as it goes into the result, or empty when it is dropped.
std::string Take(const Context &context, const char *name, const std::string &upper, int kind)
{
    bool domain = kind == KEST_USER_KIND_DOMAIN;
    if (name[0] == '@') {
        // While the domain cache is due for a rebuild, a group missing from it proves nothing, so
        // the name is kept as typed instead of being dropped.
        if (domain && context.groupCacheDue) {
            return name;
        }
        // The lookup and the cache use the name without its '@', which is put back in front of the
        // stored name on return.
        std::string group = upper.substr(1);
        auto known = context.groupNames.find(group);
        if (known == context.groupNames.end()) {
            std::vector<char> stored(static_cast<size_t>(StoredNameSize(group)));
            bool found = KESTGroupDBCheckExists(context.groups, group.c_str(),
                                                static_cast<int>(group.size()), stored.data(),
                                                static_cast<int>(stored.size())) == 1;
            // A group not found is remembered as well, so later lists that use this context drop
            // it without another lookup.
            known =
                context.groupNames.emplace(group, std::make_pair(found, std::string(stored.data())))
                    .first;
        }
        return known->second.first ? "@" + known->second.second : std::string();
    }
    if (domain && context.userCacheDue) {
        return name;
    }
    auto known = context.storedUsers.find(upper);
    if (known != context.storedUsers.end()) {
        return known->second;
    }
    // One not found is asked again: its failure may be the reading's.
    std::vector<char> stored(static_cast<size_t>(StoredNameSize(upper)));
    if (KESTUserDBCheckExists(context.users, upper.c_str(), static_cast<int>(upper.size()),
                              stored.data(), static_cast<int>(stored.size())) != 1) {
        return std::string();
    }
    return context.storedUsers.emplace(upper, stored.data()).first->second;
}

// The name's form, or null when its upper form cannot be had (logged).
const Context::NameForm *FormOf(const Context &context, const char *name)
{
    // The key is the text as typed, so "Bob" and "bob" have an entry each, both with the upper
    // form "BOB".
    auto known = context.nameForms.find(name);
    if (known != context.nameForms.end()) {
        return &known->second;
    }
    // Domain names are passed over unless the machine is a domain member and samba is set too. A
    // name passed over is cached without an upper form, which Walk does not read for it.
    Context::NameForm form;
    // An empty field names no one.
    form.passed =
        name[0] == '\0' || QLIBCUnicodeUTF8StrCaseCmp(name, "nobody") == 0 ||
        (KESTUserKindGet(name) == KEST_USER_KIND_DOMAIN && !(context.member && context.samba));
    if (!form.passed) {
        // The first call only measures. The second must give the same length, and the extra byte
        // for the terminator is cut off again afterwards.
        int length = QLIBCUnicodeUTF8StrUpper(name, nullptr, 0);
        std::string upper(length >= 0 ? static_cast<size_t>(length) + 1 : 0, '\0');
        if (length < 0 || QLIBCUnicodeUTF8StrUpper(name, upper.data(), length + 1) != length) {
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCUnicodeUTF8StrUpper failed, str=%s", name);
            return nullptr;
        }
        upper.resize(static_cast<size_t>(length));
        form.upper = std::move(upper);
    }
    // The pointer handed out stays good while the map grows, because an unordered_map does not
    // move its elements when it rehashes.
    return &context.nameForms.emplace(name, std::move(form)).first->second;
}

// The names taken, in order, each upper name once; -1 when the walk must
// stop. A build cleans thousands of short lists: nothing per list but what
// it holds.
int Walk(const Context &context, const char *const *names, std::vector<std::string> &taken)
{
    std::unordered_set<std::string> seen;
    for (const char *const *cursor = names; *cursor != nullptr; ++cursor) {
        const char *name = *cursor;
        const Context::NameForm *form = FormOf(context, name);
        if (form == nullptr) {
            return -1;
        }
        if (form->passed) {
            continue;
        }
        const std::string &upper = form->upper;
        // The '@' is part of the upper form, so the user "bob" and the group "@bob" do not shut
        // each other out, while "Bob,BOB" yields one name.
        if (!seen.insert(upper).second) {
            continue;
        }
        // Without a group database a group cannot be judged, so the whole list fails rather than
        // losing the name unnoticed.
        if (name[0] == '@' && context.groups == nullptr) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return -1;
        }
        std::string kept = Take(context, name, upper, KESTUserKindGet(name));
        if (!kept.empty()) {
            taken.push_back(std::move(kept));
        }
    }
    return 0;
}

int Write(const std::vector<std::string> &taken, char **ppszOut, size_t *pcbOut)
{
    std::string joined;
    for (size_t i = 0; i < taken.size(); ++i) {
        joined += (i > 0 ? "," : "");
        joined += taken[i];
    }
    // The size counts the terminator: "bob,@staff" needs 11 bytes, and a list with no name left
    // still needs 1 for the empty string.
    if (QLIBCCheckAndRealloc(reinterpret_cast<void **>(ppszOut), pcbOut, joined.size() + 1) != 0) {
        return -1;
    }
    // Clears the whole buffer, so that nothing of a longer earlier list stays behind the new text.
    memset(*ppszOut, 0, *pcbOut);
    memcpy(*ppszOut, joined.c_str(), joined.size() + 1);
    return 0;
}

}  // namespace

kest::shares::ValidListContext kest::shares::ValidListContextGet(KEST_GROUP_DB *pGroupDb,
                                                                 KEST_USER_DB *pUserDb)
{
    Context context;
    context.groups = pGroupDb;
    context.users = pUserDb;
    if (pGroupDb != nullptr) {
        context.groupCacheDue =
            kest::shares::services::WINIBdbIsNeedToRebuild(pGroupDb->pName) == 1;
    }
    if (pUserDb != nullptr) {
        context.userCacheDue = kest::shares::services::WINIBdbIsNeedToRebuild(pUserDb->pName) == 1;
    }
    char domain[1024] = "";
    // Both start at 0 and the query's result is not looked at: if it sets neither, domain names
    // are passed over.
    int member = 0;
    int samba = 0;
    kest::shares::services::WINIQuery1(domain, sizeof domain, &member, &samba);
    context.member = member != 0;
    context.samba = samba != 0;
    return context;
}

int kest::shares::ValidListBuild(const char *const *rgszNames, char **ppszOut, size_t *pcbOut,
                                 const ValidListContext &context)
{
    QLIB_ARG_CHECK(nullptr != rgszNames, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppszOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != pcbOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != context.users, 0, -1);
    std::vector<std::string> taken;
    try {
        // The buffer is touched only after the whole walk has succeeded; a list that fails halfway
        // leaves the caller's earlier text in place.
        return Walk(context, rgszNames, taken) == 0 ? Write(taken, ppszOut, pcbOut) : -1;
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
}

int KESTUserValidListBuild(const char *const *rgszNames, char **ppszOut, size_t *pcbOut,
                           KEST_GROUP_DB *pGroupDb, KEST_USER_DB *pUserDb)
{
    QLIB_ARG_CHECK(nullptr != rgszNames, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppszOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != pcbOut, 0, -1);
    QLIB_ARG_CHECK(nullptr != pUserDb, 0, -1);
    return kest::shares::ValidListBuild(rgszNames, ppszOut, pcbOut,
                                        kest::shares::ValidListContextGet(pGroupDb, pUserDb));
}
