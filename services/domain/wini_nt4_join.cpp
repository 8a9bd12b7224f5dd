/*
 * Joins a domain by the rpc way, working on the caller's join record. The workgroup name is
 * settled first, because the host name check and the controller lookup need it. Then comes the
 * join itself, and smb.conf is rewritten only once that has succeeded.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "wini.h"

using namespace kest::services;

namespace {

// The key under which WINIState1Set stores this step's message.
constexpr char kStep[] = "WININt4Join";

bool Empty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

bool HasWildcard(const char *list)
{
    return strchr(list, '*') != nullptr;
}

// The NetBIOS domain name: given, from the DCs, from the domain name, the
// KDCs or the realm. False when none of them could be asked.
bool FindWorkgroup(WINI_JOIN_INFO &copy)
{
    char *workgroup = copy.szWorkgroup;
    // One byte less than the field: the strncpy below may fill all of these bytes without a NUL,
    // so the record must arrive with its last byte zero.
    const int size = static_cast<int>(sizeof copy.szWorkgroup) - 1;
    if (!Empty(workgroup)) {
        QLIB_LOG(LOG_DEBUG, "%s:%d rpc join: use NetBios name=%s", workgroup);
        return true;
    }
    // WINIWorkgroup writes the name only on success, so after a failure the field is still empty
    // and the test below can tell.
    if (!Empty(copy.szDCList) && WINIWorkgroup(workgroup, size, copy.szDCList) == 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d rpc join: get domain netbios name=%s", workgroup);
    }
    if (!Empty(workgroup) || (!Empty(copy.szDCList) && !HasWildcard(copy.szDCList))) {
        return true;
    }
    // A domain name without a dot is taken as the NetBIOS name itself.
    if (strchr(copy.szDomain, '.') == nullptr) {
        strncpy(workgroup, copy.szDomain, static_cast<size_t>(size));
        QLIB_LOG(LOG_DEBUG, "%s:%d rpc join: use NetBios name=%s", workgroup);
        return true;
    }
    const char *servers = !Empty(copy.szKDCList) ? copy.szKDCList : copy.szRealm;
    if (Empty(servers)) {
        QLIB_LOG(LOG_ERR, "%s:%d rpc join: query netbios name failed");
        return false;
    }
    if (WINIWorkgroup(workgroup, size, servers) == 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d rpc join: get domain netbios name=%s", workgroup);
    }
    // True even if the servers gave no name. The workgroup is then empty, LookUpPdc does nothing,
    // and ErrWINISmbConfModify1 falls back to szDomain.
    return true;
}

// The primary controller's address into the private pdc_ip file.
void LookUpPdc(const char *workgroup)
{
    if (Empty(workgroup)) {
        return;
    }
    kest::core::RunOptions io;
    io.out = kest::core::RunOptions::Out::kFile;
    io.outFile = domain::kPdcIp;
    // The "pdc" lookup runs only if the "dc" one fails, and writes to the same file. Neither
    // result is reported, so a failed lookup does not stop the join.
    if (kest::core::Run({domain::kNet, "lookup", "dc", workgroup}, io).ExitCode() != 0) {
        kest::core::Run({domain::kNet, "lookup", "pdc", workgroup}, io);
    }
}

}  // namespace

int WININt4Join(WINI_JOIN_INFO *pCopy)
{
    QLIB_ARG_CHECK(NULL != pCopy, 0, -1);
    QLIB_LOG(LOG_DEBUG, "%s:%d Use rpc join");
    // The password may be empty but not null; domain and user must have text.
    if (Empty(pCopy->szDomain) || Empty(pCopy->szUser) || pCopy->szPassword == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d rpc join:invalid parameter");
        return -1;
    }
    if (!FindWorkgroup(*pCopy)) {
        return -1;
    }
    if (WINICheckHostNameConflict(pCopy->szWorkgroup) == 1) {
        WINIState1Set(kStep, "Invalid workgroup name.");
        return -1;
    }
    LookUpPdc(pCopy->szWorkgroup);
    if (WINICheckAndJoinDomain(pCopy, 0, 0) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) rpc join failed\n");
        return -1;
    }
    if (ErrWINISmbConfModify1(pCopy, 0, 0) != 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) modify configuration failed\n");
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    return 0;
}
