/*
 * Finds a domain's NetBIOS name by asking the servers of a comma-separated list in turn with
 * nmblookup. The first name found ends the search: it is checked, stored in the workgroup file for
 * WINIReadADSWorkgroup, and then copied to the caller. Failures are also noted through
 * WINIState1Set.
 */
#include <cstring>
#include <string>

#include "domain_files.h"
#include "domain_parse.h"
#include "file_replace.h"
#include "program_run.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_checks.h"
#include "text_cuts.h"
#include "text_lines.h"
#include "wini.h"

using namespace kest::services;

namespace {

constexpr char kStep[] = "WINIWorkgroup";

bool WriteWorkgroupFile(const std::string &name)
{
    // The "Workgroup: " prefix is part of the format that WINIReadADSWorkgroup parses, so both
    // must change together.
    if (kest::core::ReplaceFile(domain::kWorkgroupFile, "Workgroup: " + name + "\n") !=
        kest::core::ReplaceStep::kDone) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) failed to write %s", domain::kWorkgroupFile);
        return false;
    }
    return true;
}

}  // namespace

int WINIWorkgroup(char *szBuf, int cbBuf, const char *szList)
{
    if (szBuf == nullptr || cbBuf < 1 || szList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) bad parameter");
        WINIState1Set(kStep, domain::kErrorSystem);
        return -1;
    }
    for (const std::string &entry :
         kest::core::Split(szList, ",", kest::core::EmptyFields::kSkip)) {
        // A wildcard entry names no server that could be asked; a list of only "*" therefore ends
        // in the not-found error below.
        if (entry.find('*') != std::string::npos) {
            continue;
        }
        // The status query is sent to a bare host, so a port in the entry is taken off first.
        std::vector<std::string> argv = {domain::kNmblookup, "-A", domain::WithoutPort(entry)};
        kest::core::RunOptions io;
        io.out = kest::core::RunOptions::Out::kCapture;
        std::string output;
        // A tool that could not be run costs only this entry; the next server still gets its turn.
        // A positive exit code goes on to the parser.
        if (kest::core::Run(argv, io, &output).ExitCode() < 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): %s fail", kest::core::CommandText(argv).c_str());
            WINIState1Set(kStep, domain::kErrorSystem);
            continue;
        }
        std::string name = domain::NodeStatusDomainGroup(output);
        if (name.empty()) {
            QLIBCLog(LOG_ERR, "didn't find workgroup name!! check target=%s", entry.c_str());
            continue;
        }
        // The name comes from a server's answer, so it is checked before it is used. A refused
        // name ends the whole search instead of moving on to the next server. With cbBuf 16, a
        // name of 15 characters still fits.
        if (!domain::NameSafeInPath(name) || name.size() >= static_cast<size_t>(cbBuf)) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            QLIB_LOG(LOG_ERR, "%s:%d refused the domain name that %s gave", entry.c_str());
            WINIState1Set(kStep, domain::kErrorSystem);
            return -1;
        }
        // The file is written before the buffer, so szBuf changes only when the whole call
        // succeeds. FindWorkgroup relies on this when it tests for an empty name.
        if (!WriteWorkgroupFile(name)) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            WINIState1Set(kStep, domain::kErrorSystem);
            return -1;
        }
        memcpy(szBuf, name.c_str(), name.size() + 1);
        QLIBCLog(LOG_DEBUG, "get domain workgroup:%s", szBuf);
        return 0;
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
    WINIState1Set(kStep, "Can't get domain workgroup.");
    return -1;
}
