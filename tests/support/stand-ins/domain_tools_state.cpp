/*
 * Carries a DomainFixture to text and back. Save writes one tab-separated line per fact with a key
 * in the first field, and Load picks the member to fill by that key. Passwords, stored accounts
 * and error texts go through Escape before the fields are joined and through Unescape after the
 * line is split, so a tab or newline inside them can't break the layout. The order of lines
 * matters for trusted domains, since Load attaches users and groups to a domain it has already
 * read.
 */
#include "support/stand-ins/domain_tools_state.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace kest::test::domaintools {

namespace {

// Fields go out as they are, so a caller escapes free text first. {"dc", "a"} becomes "dc", a tab,
// "a" and a newline.
std::string Join(const std::vector<std::string> &fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : "\t") + fields[i];
    }
    return line + "\n";
}

// Gives the first domain of that name, or null. The pointer leads into fixture.trusted and holds
// until that vector grows.
TrustedDomain *TrustedNamed(DomainFixture &fixture, const std::string &name)
{
    for (TrustedDomain &domain : fixture.trusted) {
        if (domain.name == name) {
            return &domain;
        }
    }
    return nullptr;
}

}  // namespace

// Gives at least one field, even for an empty line, which is why Load may read fields[0]
// unchecked. Empty fields are kept: "a", two tabs and "b" give "a", "" and "b".
std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::string Escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The backslash is doubled so that a backslash followed by the letter n in the text
        // doesn't come back as a newline.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // Stepping over the escaped character keeps the second half of a doubled backslash from
        // starting another escape.
        char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

std::string Save(const DomainFixture &f)
{
    std::string text;
    text += Join({"workgroup", f.workgroup});
    text += Join({"realm", f.realm});
    text += Join({"fqdn", f.fqdn});
    text += Join({"sid", f.sid});
    text += Join({"dcname", f.dcName});
    text += Join({"admin", f.adminUser, Escape(f.adminPassword)});
    text += Join({"stored", Escape(f.storedAccount)});
    for (const std::string &dc : f.dcs) {
        text += Join({"dc", dc});
    }
    for (const std::string &server : f.ldapServers) {
        text += Join({"ldap", server});
    }
    for (const std::string &user : f.users) {
        text += Join({"user", user});
    }
    for (const std::string &group : f.groups) {
        text += Join({"group", group});
    }
    // The domain's own line has to precede its members' lines, because Load skips a tuser or
    // tgroup whose domain it hasn't met.
    for (const TrustedDomain &domain : f.trusted) {
        text += Join({"trusted", domain.name, domain.fqdn, domain.sid});
        for (const std::string &user : domain.users) {
            text += Join({"tuser", domain.name, user});
        }
        for (const std::string &group : domain.groups) {
            text += Join({"tgroup", domain.name, group});
        }
    }
    for (const auto &[sid, line] : f.sidNames) {
        text += Join({"sidname", sid, line});
    }
    for (const auto &[name, address] : f.netbiosNames) {
        text += Join({"netbios", name, address});
    }
    for (const auto &[address, groups] : f.nodeGroups) {
        std::vector<std::string> fields = {"node", address};
        fields.insert(fields.end(), groups.begin(), groups.end());
        text += Join(fields);
    }
    for (const ToolFailure &failure : f.failures) {
        text += Join({"fail", failure.command, std::to_string(failure.times),
                      std::to_string(failure.status), Escape(failure.error),
                      std::to_string(failure.delayMs)});
    }
    return text;
}

DomainFixture Load(const std::string &text)
{
    DomainFixture f;
    // An empty list writes no line, so whatever a new fixture holds in these lists is dropped
    // first; otherwise an empty one could not come back empty.
    f.dcs.clear();
    f.ldapServers.clear();
    f.users.clear();
    f.groups.clear();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields = SplitTabs(line);
        const std::string key = fields[0];
        // Padding lets a short line read as empty fields instead of past the end. Six fits the
        // longest fixed line, "fail" with its five values; a longer "node" line keeps its length.
        fields.resize(std::max<size_t>(fields.size(), 6));
        if (key == "workgroup") {
            f.workgroup = fields[1];
        } else if (key == "realm") {
            f.realm = fields[1];
        } else if (key == "fqdn") {
            f.fqdn = fields[1];
        } else if (key == "sid") {
            f.sid = fields[1];
        } else if (key == "dcname") {
            f.dcName = fields[1];
        } else if (key == "admin") {
            f.adminUser = fields[1];
            f.adminPassword = Unescape(fields[2]);
        } else if (key == "stored") {
            f.storedAccount = Unescape(fields[1]);
        } else if (key == "dc") {
            f.dcs.push_back(fields[1]);
        } else if (key == "ldap") {
            f.ldapServers.push_back(fields[1]);
        } else if (key == "user") {
            f.users.push_back(fields[1]);
        } else if (key == "group") {
            f.groups.push_back(fields[1]);
        } else if (key == "trusted") {
            f.trusted.push_back({fields[1], fields[2], fields[3], {}, {}});
        } else if (key == "tuser" && TrustedNamed(f, fields[1]) != nullptr) {
            // A member of an unknown domain fails the condition above, matches no later key and is
            // dropped.
            TrustedNamed(f, fields[1])->users.push_back(fields[2]);
        } else if (key == "tgroup" && TrustedNamed(f, fields[1]) != nullptr) {
            TrustedNamed(f, fields[1])->groups.push_back(fields[2]);
        } else if (key == "sidname") {
            f.sidNames.emplace_back(fields[1], fields[2]);
        } else if (key == "netbios") {
            f.netbiosNames.emplace_back(fields[1], fields[2]);
        } else if (key == "node") {
            std::vector<std::string> groups(fields.begin() + 2, fields.end());
            // Removes the empty fields the padding added: a node line with one group is widened
            // from three fields to six, leaving one group and three empties here.
            while (!groups.empty() && groups.back().empty()) {
                groups.pop_back();
            }
            f.nodeGroups.emplace_back(fields[1], groups);
        } else if (key == "fail") {
            f.failures.push_back({fields[1], atoi(fields[2].c_str()), atoi(fields[3].c_str()),
                                  Unescape(fields[4]), atoi(fields[5].c_str())});
        }
    }
    return f;
}

}  // namespace kest::test::domaintools
