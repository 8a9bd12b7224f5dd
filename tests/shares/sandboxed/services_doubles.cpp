/*
 * The constructor points five entries of servicesCalls at functions that log each call in one list
 * and answer from one DomainState; the destructor puts the default table back. State and log are
 * globals of this file, because the plain functions get no object to work on. Two objects alive at
 * once would therefore share them, and the later constructor would clear both.
 */
#include "services_doubles.h"

#include <cstdio>

#include "qlib_unicode.h"
#include "shares/seam/services_calls.h"

namespace kest::test {

namespace {

DomainState state;
std::vector<std::string> calls;

int Query(char *szName, int cbName, int *pfMember, int *pfRunSamba)
{
    calls.push_back("WINIQuery1");
    snprintf(szName, static_cast<size_t>(cbName), "%s", "DOM");
    *pfMember = state.member ? 1 : 0;
    // pfRunSamba may be null; pfMember is written in any case and may not.
    if (pfRunSamba != nullptr) {
        *pfRunSamba = state.samba ? 1 : 0;
    }
    return 0;
}

int CacheDue(QLIBBDB *)
{
    calls.push_back("WINIBdbIsNeedToRebuild");
    return state.cacheDue ? 1 : 0;
}

int DomainUser(sqlite3 *db, const char *szName, char *szBuf, int cbBuf)
{
    calls.push_back(std::string("WINIDbCheckDomainUserExist ") + szName);
    char upper[512] = "";
    QLIBCUnicodeUTF8StrUpper(szName, upper, sizeof upper);
    // The lookup is by the upper-cased name, so a test must store "ALICE" as the key for "alice"
    // to be found.
    auto found = state.users.find(upper);
    if (db == nullptr || found == state.users.end()) {
        return 0;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", found->second.c_str());
    return 1;
}

int DomainSid(char *szSid, int cbSid)
{
    calls.push_back("KESTDomSidGet");
    snprintf(szSid, static_cast<size_t>(cbSid), "%s", state.sid.c_str());
    // With an empty sid the buffer becomes an empty string and the answer is 0.
    return state.sid.empty() ? 0 : 1;
}

int NameBySid(const char *szSid, char *szName, int cbName)
{
    calls.push_back(std::string("KESTDomainNameGetBySid ") + szSid);
    auto found = state.sidNames.find(szSid);
    if (found == state.sidNames.end()) {
        return -1;
    }
    snprintf(szName, static_cast<size_t>(cbName), "%s", found->second.c_str());
    return 0;
}

}  // namespace

ServicesDoubles::ServicesDoubles()
{
    state = DomainState();
    calls.clear();
    servicesCalls.WINIQuery1 = Query;
    servicesCalls.WINIBdbIsNeedToRebuild = CacheDue;
    servicesCalls.WINIDbCheckDomainUserExist = DomainUser;
    servicesCalls.KESTDomSidGet = DomainSid;
    servicesCalls.KESTDomainNameGetBySid = NameBySid;
}

ServicesDoubles::~ServicesDoubles()
{
    // This resets the whole table, so doubles that others installed in it go too.
    servicesCalls = ServicesCallsDefault();
}

DomainState &ServicesDoubles::State()
{
    return state;
}

const std::vector<std::string> &ServicesDoubles::Calls() const
{
    return calls;
}

}  // namespace kest::test
