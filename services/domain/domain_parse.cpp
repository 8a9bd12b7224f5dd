/*
 * Cuts single values out of the text that the domain tools print or leave in files. The functions
 * share no state and report a missing value by false or an empty string. Each cut is guarded for
 * short or malformed lines, because substr throws when its start lies past the end.
 */
#include "domain_parse.h"
#include "text_cuts.h"
#include "text_lines.h"

#include <algorithm>

namespace kest::services::domain {

std::string NodeStatusDomainGroup(const std::string &output)
{
    for (const std::string &line : kest::core::SplitLines(output)) {
        if (line.find("#1c$ - #GROUP$") == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, line.find(' '));
        // Drops the leading tab; the guard is needed since substr(1) on an empty string throws.
        name = name.empty() ? name : name.substr(1);
        if (name != "INet~Services") {
            return name;
        }
    }
    return std::string();
}

bool DomainInfoSid(const std::string &output, std::string *sid)
{
    for (const std::string &line : kest::core::SplitLines(output)) {
        if (line.compare(0, 3, "SID") != 0) {
            continue;
        }
        // The text starts two characters after the colon, clamped to the line's end: "SID:" has
        // size 4 and colon 3, so 5 becomes 4 and the SID is empty.
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        *sid = line.substr(std::min(colon + 2, line.size()));
        return true;
    }
    return false;
}

bool SidAccountName(const std::string &output, std::string *name)
{
    std::string first = output.substr(0, output.find('\n'));
    // The last blank is taken because names may hold blanks: "CORP\Domain Users 2" gives
    // "CORP\Domain Users".
    size_t blank = first.rfind(' ');
    if (output.empty() || blank == std::string::npos) {
        return false;
    }
    *name = first.substr(0, blank);
    return true;
}

bool StoredAccountLine(const std::string &output, StoredAccount *account)
{
    std::string line = output.substr(0, output.find('\n'));
    size_t backslash = line.find('\\');
    if (backslash == std::string::npos) {
        return false;
    }
    // Only the first "%" after the backslash separates, so a password may itself contain one.
    size_t percent = line.find('%', backslash + 1);
    account->domain = line.substr(0, backslash);
    account->user = line.substr(
        backslash + 1, percent == std::string::npos ? std::string::npos : percent - backslash - 1);
    account->hasPassword = percent != std::string::npos;
    account->password = account->hasPassword ? line.substr(percent + 1) : std::string();
    return true;
}

std::string KdcServerList(const std::string &file, size_t limit)
{
    std::string list;
    for (std::string server : kest::core::SplitLines(file)) {
        if (!server.empty() && server.back() == '\r') {
            server.pop_back();
        }
        if (server.empty()) {
            continue;
        }
        std::string longer = list.empty() ? server : list + "," + server;
        // With limit 8, "dc1,dc2" fits with 7 bytes; adding "dc3" would make 11, so the list ends
        // there and later servers are not tried.
        if (longer.size() >= limit) {
            break;
        }
        list = longer;
    }
    return list;
}

std::string PdcAddress(const std::string &file)
{
    std::string first = file.substr(0, file.find('\n'));
    // "dc1:445" and "dc1\r" both give "dc1".
    return first.substr(0, first.find_first_of(":\r"));
}

bool WorkgroupOfLine(const std::string &line, std::string *workgroup)
{
    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        return false;
    }
    *workgroup = WithoutLineEnd(line.substr(blank + 1));
    return true;
}

std::string ListedName(const std::string &line)
{
    // The size test keeps the unsigned subtraction from wrapping on a line of one character or
    // none.
    return line.substr(0, line.size() >= 2 ? line.size() - 2 : 0);
}

}  // namespace kest::services::domain
