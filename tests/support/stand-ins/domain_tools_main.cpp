// kest-domain-tools: the Samba, Kerberos and domain tools' stand-in
// (domain_tools.h).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "path_parts.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/domain_tools_state.h"

namespace {

using kest::test::DomainFixture;
using kest::test::TrustedDomain;
using Words = std::vector<std::string>;
namespace dt = kest::test::domaintools;

constexpr int kUnknownForm = 3;
constexpr const char *kDomainInfo = "/usr/kest/etc/private/domain_info";
constexpr const char *kKrb5Conf = "/etc/krb5.conf";

// Domain, host and account names are compared without regard to case; passwords are not compared
// with this.
bool Same(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool Has(const Words &words, const std::string &word)
{
    for (const std::string &w : words) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

// The value after an option, or empty.
std::string OptionValue(const Words &args, const std::string &option)
{
    // Stopping one short of the end makes an option that is the last word, with no value after it,
    // read as empty.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) {
            return args[i + 1];
        }
    }
    return std::string();
}

// Reads to end of file, not to the end of a line, so the caller has to close the tool's standard
// input or the tool waits.
std::string ReadAll(FILE *file)
{
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

// A file that does not exist reads as empty text. The callers rely on this: a missing failure
// counter becomes 0, and a missing domain_info starts out with no lines.
std::string FileText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds the tools' lock: counters and records change one call at a time.
class ToolsLock {
public:
    // Waits until no other holder is left; closing the descriptor releases the lock. Each object
    // opens the file anew, and flock treats those as separate holders even within one process, so
    // a function holding a ToolsLock must not call another that takes one.
    ToolsLock() : fd_(open(dt::kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0644)) { flock(fd_, LOCK_EX); }
    ~ToolsLock() { close(fd_); }
    ToolsLock(const ToolsLock &) = delete;
    ToolsLock &operator=(const ToolsLock &) = delete;

private:
    int fd_;
};

void RecordInput(const std::string &command, const std::string &input)
{
    // One line per record, with a tab between the two fields. The input is escaped to fit this
    // form; DomainToolInputs splits the line and undoes the escape.
    ToolsLock lock;
    std::ofstream(dt::kInputs, std::ios::app) << command << "\t" << dt::Escape(input) << "\n";
}

// Keeps the text as the next numbered file of the prefix.
void KeepCopy(const std::string &prefix, const std::string &text)
{
    ToolsLock lock;
    // The free number is searched and taken under one lock, so two tools running at once cannot
    // choose the same file.
    int n = 1;
    while (access((prefix + std::to_string(n)).c_str(), F_OK) == 0) {
        ++n;
    }
    kest::test::WriteFile(prefix + std::to_string(n), text);
}

// The failure this call is to show, if any: the first rule that matches and
// has failures left.
const kest::test::ToolFailure *FailureOf(const DomainFixture &f, const std::string &command)
{
    // Held from the reading of a counter to its rewriting; otherwise two parallel calls could both
    // use a rule's last failure.
    ToolsLock lock;
    for (size_t i = 0; i < f.failures.size(); ++i) {
        const kest::test::ToolFailure &rule = f.failures[i];
        // The added blank keeps the match on whole words: "net ads join" matches "net ads join -U
        // admin" but not "net ads joined".
        bool matches = command == rule.command || command.rfind(rule.command + " ", 0) == 0;
        if (!matches) {
            continue;
        }
        // The rule's position names its counter, which is why InstallDomainTools clears the
        // counters when it writes new rules.
        std::string counter = std::string(dt::kDir) + "/count." + std::to_string(i);
        int used = atoi(FileText(counter).c_str());
        // With times 2, the calls that find 0 and 1 fail and the one that finds 2 goes on to later
        // rules, which may still match. A negative times never runs out.
        if (rule.times >= 0 && used >= rule.times) {
            continue;
        }
        // The temporary stream is closed at the end of this statement, so the count is in the file
        // before the lock is released.
        std::ofstream(counter) << used + 1;
        // Points into the fixture's own list, so the fixture has to outlive the use of the result.
        return &rule;
    }
    return nullptr;
}

// The answers to a single call. It holds its own copy of the domain's description and what was
// read from standard input, which is empty for forms that carry no password. The public methods
// take the arguments without the program's name, print what the tool would print and return the
// exit status.
class Tools {
public:
    Tools(DomainFixture fixture, std::string input)
        : f_(std::move(fixture)), input_(std::move(input))
    {
    }

    int Net(const Words &a);
    int Wbinfo(const Words &a);
    int Nmblookup(const Words &a);
    int Kinit(const Words &a);

private:
    // The first line without its line break. Input without a line break is taken whole, since
    // substr then gets npos as its length.
    std::string Password() const
    {
        std::string password = input_.substr(0, input_.find('\n'));
        return password;
    }
    bool Admin(const std::string &user) const
    {
        return Same(user, f_.adminUser) && Password() == f_.adminPassword;
    }
    // An empty realm marks an NT4-style domain, for which the ads forms and the lookups by realm
    // or DNS name fail.
    bool Ads() const { return !f_.realm.empty(); }
    // The controllers of the joined domain by address, name, port or realm.
    bool OwnServer(const std::string &server) const;
    const TrustedDomain *TrustedByFqdn(const std::string &fqdn) const;
    int AdsInfo(const Words &a);
    int Lookup(const Words &a);
    int Join(const Words &a);
    int GetAuthUser();
    int Listing(const Words &a);
    void RecordDomainInfo(bool ads) const;

    DomainFixture f_;
    std::string input_;
};

bool Tools::OwnServer(const std::string &server) const
{
    std::string host = server.substr(0, server.find(':'));
    if (Same(host, f_.dcName) || (Ads() && (Same(host, f_.realm) || Same(host, f_.fqdn)))) {
        return true;
    }
    for (const std::string &dc : f_.dcs) {
        if (host == dc) {
            return true;
        }
    }
    for (const std::string &ldap : f_.ldapServers) {
        if (host == ldap.substr(0, ldap.find(':'))) {
            return true;
        }
    }
    return false;
}

// Null when no trusted domain has this DNS name; otherwise a pointer into f_, valid as long as
// this object.
const TrustedDomain *Tools::TrustedByFqdn(const std::string &fqdn) const
{
    for (const TrustedDomain &domain : f_.trusted) {
        if (Same(domain.fqdn, fqdn)) {
            return &domain;
        }
    }
    return nullptr;
}

// Answers "ads info" alone or with exactly one option and its value: -w for the workgroup, -S for
// a server, -I for a controller's address. Any other shape leaves `known` false and ends as a
// server not found, with status 1 instead of the unknown form's 3.
int Tools::AdsInfo(const Words &a)
{
    std::string realm = f_.realm;
    bool known = Ads() && a.size() == 2;
    if (Ads() && a.size() == 4) {
        const std::string &value = a[3];
        if (a[2] == "-w") {
            known = Same(value, f_.workgroup);
        } else if (a[2] == "-S") {
            known = OwnServer(value);
            // A trusted domain's DNS name is accepted as a server too. Only the Realm line then
            // changes, to that name in upper case; the other lines still describe the joined
            // domain.
            if (const TrustedDomain *trusted = TrustedByFqdn(value)) {
                known = true;
                realm = trusted->fqdn;
                for (char &c : realm) {
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                }
            }
        } else if (a[2] == "-I") {
            known = Has(f_.dcs, value);
        }
    }
    if (!known) {
        fprintf(stderr, "Didn't find the ldap server!\n");
        return 1;
    }
    printf("LDAP server=%s\nLDAP server name=%s\nRealm=%s\nBind Path=dc=%s\nLDAP port=389\n",
           f_.dcs.empty() ? "" : f_.dcs[0].c_str(), f_.dcName.c_str(), realm.c_str(),
           f_.fqdn.c_str());
    return 0;
}

int Tools::Lookup(const Words &a)
{
    if (a.size() != 3) {
        return kUnknownForm;
    }
    // The kind is case-sensitive: "dc" and "pdc" take the workgroup, while "DC" takes a DNS name.
    const std::string &what = a[1];
    const std::string &name = a[2];
    Words lines;
    if ((what == "dc" || what == "pdc") && Same(name, f_.workgroup)) {
        lines = f_.dcs;
    } else if (what == "ldap" && Ads() && Same(name, f_.realm)) {
        lines = f_.ldapServers;
    } else if (what == "DC" && ((Ads() && Same(name, f_.fqdn)) || TrustedByFqdn(name) != nullptr)) {
        // A known kind with a name that does not match gets past this test with no lines and fails
        // below with status 1; an unknown kind exits 3.
        lines = f_.dcs;
    } else if (what != "dc" && what != "pdc" && what != "ldap" && what != "DC") {
        return kUnknownForm;
    }
    if (lines.empty()) {
        fprintf(stderr, "Didn't find the %s server for %s\n", what.c_str(), name.c_str());
        return 1;
    }
    for (const std::string &line : lines) {
        printf("%s\n", line.c_str());
    }
    return 0;
}

// Called once a join has passed its checks. The file is rewritten with the two lines of this kind
// of join replaced and moved to the end; other lines stay, so an rpc join leaves the ads: lines of
// an earlier ads join in place.
void Tools::RecordDomainInfo(bool ads) const
{
    std::string keep;
    std::istringstream lines(FileText(kDomainInfo));
    const std::string server = ads ? "ads:dc_name" : "rpc:desthost";
    const std::string stamp = ads ? "ads:mtime" : "rpc:mtime";
    for (std::string line; std::getline(lines, line);) {
        std::string key = line.substr(0, line.find('='));
        if (key != server && key != stamp) {
            keep += line + "\n";
        }
    }
    keep += server + "=" + f_.dcName + "\n" + stamp + "=" + std::to_string(time(nullptr)) + "\n";
    kest::test::WriteFile(kDomainInfo, keep);
}

// The checks run in a fixed order and the first that fails gives the message, so a wrong password
// hides a wrong workgroup. domain_info is written only when all of them pass.
int Tools::Join(const Words &a)
{
    bool ads = a[0] == "ads";
    std::string file = OptionValue(a, "-s");
    std::string server = OptionValue(a, "-S");
    std::string conf = FileText(file);
    std::map<std::string, std::string> keys;
    std::istringstream lines(conf);
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) {
            // Split at the first '=' with no blanks trimmed: "security=ads" is found, while
            // "security = ads" is stored under a key that ends in a blank. A later line with the
            // same key wins.
            keys[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    const char *failure = nullptr;
    if (!Admin(OptionValue(a, "-U"))) {
        failure = "Logon failure";
    } else if (keys["security"] != (ads ? "ads" : "domain") ||
               !Same(keys["workgroup"], f_.workgroup)) {
        failure = "The workgroup in the configuration does not match the short domain name";
    } else if (ads && (!Ads() || !Same(keys["realm"], f_.realm))) {
        failure = "No such realm";
    } else if (!server.empty() && !OwnServer(server)) {
        failure = "Unable to find a suitable server";
    }
    if (failure != nullptr) {
        fprintf(stderr, "Failed to join domain: %s\n", failure);
        return 1;
    }
    RecordDomainInfo(ads);
    printf("Joined domain %s.\n", f_.workgroup.c_str());
    return 0;
}

// No separate file holds the account: the newest recorded input of a setauthuser call is the
// stored one. Only without such a record does the fixture's storedAccount count, and with neither
// the call exits 1 and prints nothing.
int Tools::GetAuthUser()
{
    std::vector<kest::test::ToolInput> inputs = kest::test::DomainToolInputs();
    for (auto input = inputs.rbegin(); input != inputs.rend(); ++input) {
        std::istringstream words(input->command);
        Words command{std::istream_iterator<std::string>(words),
                      std::istream_iterator<std::string>()};
        // The record splits into four words, such as "/usr/kest/bin/net setauthuser -U admin", so
        // the account is command[3].
        if (command.size() == 4 && command[1] == "setauthuser") {
            std::string password = input->input.substr(0, input->input.find('\n'));
            printf("%s\\%s%%%s\n", f_.workgroup.c_str(), command[3].c_str(), password.c_str());
            return 0;
        }
    }
    if (!f_.storedAccount.empty()) {
        printf("%s\n", f_.storedAccount.c_str());
        return 0;
    }
    return 1;
}

// Lists users or groups of the joined domain, or of a trusted one when -S gives its DNS name. Net
// ensures at least three arguments, so the first two can be read unchecked.
int Tools::Listing(const Words &a)
{
    bool ads = a[0] == "ads";
    bool users = a[1] == "user";
    size_t options = 2;
    // For groups, "list global local" may stand before the options; they are then searched from
    // the sixth word on instead of the third.
    if (!users && a.size() >= 5 && a[2] == "list" && a[3] == "global" && a[4] == "local") {
        options = 5;
    }
    Words rest(a.begin() + static_cast<long>(options), a.end());
    std::string server = OptionValue(rest, "-S");
    std::string domainName = f_.workgroup;
    const Words *names = users ? &f_.users : &f_.groups;
    bool own = true;
    if (!server.empty()) {
        if (const TrustedDomain *trusted = TrustedByFqdn(server)) {
            domainName = trusted->name;
            names = users ? &trusted->users : &trusted->groups;
            own = false;
        } else if (!OwnServer(server)) {
            fprintf(stderr, "Connection to %s failed\n", server.c_str());
            return 1;
        }
    }
    // The realm matters only for the joined domain: an ads listing of a trusted one passes even
    // when f_ has no realm.
    if (own && ads && !Ads()) {
        fprintf(stderr, "Didn't find the ldap server!\n");
        return 1;
    }
    // With -P no password is checked. Otherwise -U has to name the admin account, with its
    // password on standard input.
    bool machine = Has(rest, "-P");
    if (!machine && !(Has(rest, "-U") && Admin(OptionValue(rest, "-U")))) {
        fprintf(stderr, "Could not connect to server: Logon failure\n");
        return 1;
    }
    for (const std::string &name : *names) {
        // The carriage return and line feed are the two extra characters after each name, which
        // the caller has to strip.
        printf("%s\\%s\r\n", domainName.c_str(), name.c_str());
    }
    return 0;
}

// Picks the form by its first words. The size tests come before the indexing in each condition,
// and the methods called rely on them. A form that no branch takes exits 3, so a test can tell an
// unsupported command from a failure.
int Tools::Net(const Words &a)
{
    if (a.size() >= 2 && (a[0] == "ads" || a[0] == "rpc") && a[1] == "join") {
        return Join(a);
    }
    if (a.size() >= 2 && a[0] == "ads" && a[1] == "info") {
        return AdsInfo(a);
    }
    if (a.size() >= 2 && a[0] == "ads" && a[1] == "auth") {
        std::string server = OptionValue(a, "-S");
        // Without -S the domain itself is asked, which needs a realm; with -S the server has to
        // belong to the joined domain or be a trusted domain's DNS name. Either way -P is required
        // for success.
        bool known = server.empty() ? Ads() : TrustedByFqdn(server) != nullptr || OwnServer(server);
        return known && Has(a, "-P") ? 0 : 1;
    }
    if (!a.empty() && a[0] == "lookup") {
        return Lookup(a);
    }
    // Nothing is left to store: main has already recorded the input, and GetAuthUser reads the
    // account back from that record.
    if (a.size() == 3 && a[0] == "setauthuser" && a[1] == "-U") {
        return 0;
    }
    if (a.size() == 1 && a[0] == "getauthuser") {
        return GetAuthUser();
    }
    if (a.size() >= 3 && (a[0] == "ads" || a[0] == "rpc") && (a[1] == "user" || a[1] == "group")) {
        return Listing(a);
    }
    return kUnknownForm;
}

int Tools::Wbinfo(const Words &a)
{
    if (a.size() == 2 && a[0] == "-D") {
        std::string name = f_.workgroup;
        std::string fqdn = f_.fqdn;
        std::string sid = f_.sid;
        // The joined domain is tried first, and the loop stops matching once `known` is set. A
        // name shared with a trusted domain therefore gives the joined one, and among trusted
        // domains the first match wins.
        bool known =
            Same(a[1], f_.workgroup) || (Ads() && (Same(a[1], f_.realm) || Same(a[1], f_.fqdn)));
        for (const TrustedDomain &trusted : f_.trusted) {
            if (!known && (Same(a[1], trusted.name) || Same(a[1], trusted.fqdn))) {
                known = true;
                name = trusted.name;
                fqdn = trusted.fqdn;
                sid = trusted.sid;
            }
        }
        if (!known) {
            fprintf(stderr, "failed to call wbcDomainInfo: WBC_ERR_DOMAIN_NOT_FOUND\n");
            return 1;
        }
        printf(
            "Name              : %s\nAlt_Name          : %s\nSID               : %s\n"
            "Active Directory  : %s\n",
            name.c_str(), fqdn.c_str(), sid.c_str(), Ads() ? "Yes" : "No");
        return 0;
    }
    if (a.size() == 2 && a[0] == "-s") {
        for (const auto &[sid, line] : f_.sidNames) {
            if (sid == a[1]) {
                printf("%s\n", line.c_str());
                return 0;
            }
        }
        fprintf(stderr, "failed to call wbcLookupSid: WBC_ERR_DOMAIN_NOT_FOUND\n");
        return 1;
    }
    if (!a.empty() && a[0] == "-e" && a.size() <= 2) {
        bool verbose = a.size() == 2 && a[1] == "--verbose";
        if (a.size() == 2 && !verbose) {
            return kUnknownForm;
        }
        // The joined domain comes first. Without a realm it gets an empty DNS name, so its verbose
        // section is the bracketed name alone.
        std::vector<std::pair<std::string, std::string>> domains = {
            {f_.workgroup, Ads() ? f_.fqdn : ""}};
        for (const TrustedDomain &trusted : f_.trusted) {
            domains.emplace_back(trusted.name, trusted.fqdn);
        }
        for (const auto &[name, fqdn] : domains) {
            if (!verbose) {
                printf("%s\n", name.c_str());
                continue;
            }
            printf("[%s]\n", name.c_str());
            if (!fqdn.empty()) {
                // For CORP with corp.example the section reads "[CORP]", "FQDN=corp.example",
                // "CORP.EXAMPLE=CORP".
                std::string upper = fqdn;
                for (char &c : upper) {
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                }
                printf("FQDN=%s\n%s=%s\n", fqdn.c_str(), upper.c_str(), name.c_str());
            }
        }
        return 0;
    }
    return kUnknownForm;
}

int Tools::Nmblookup(const Words &a)
{
    if (a.size() == 2 && a[0] == "-A") {
        std::vector<std::string> groups;
        bool answers = false;
        // The loop runs to the end, so the last row wins when an address is listed twice. A row
        // with no groups still counts as an answer, just without group lines.
        for (const auto &[address, named] : f_.nodeGroups) {
            if (address == a[1]) {
                groups = named;
                answers = true;
            }
        }
        // This default applies only while nodeGroups is empty; one row there makes every address
        // without a row silent, controllers included.
        if (f_.nodeGroups.empty() && Has(f_.dcs, a[1])) {
            groups = {f_.workgroup};
            answers = true;
        }
        printf("Looking up status of %s\n", a[1].c_str());
        if (!answers) {
            printf("No reply from %s\n\n", a[1].c_str());
            return 1;
        }
        printf("\t%-15s #00$ -         B #ACTIVE$\n", "DC1");
        for (const std::string &group : groups) {
            printf("\t%-15s #1c$ - #GROUP$ B #ACTIVE$\n", group.c_str());
        }
        printf("\n\tMAC Address = 00-00-00-00-00-00\n\n");
        return 0;
    }
    if (a.size() != 1) {
        return kUnknownForm;
    }
    printf("querying %s on 127.255.255.255\n", a[0].c_str());
    bool found = false;
    // Every matching row is printed, so a name with several addresses gives several lines. The
    // comparison is case-sensitive, unlike that of the domain names.
    for (const auto &[name, address] : f_.netbiosNames) {
        if (name == a[0]) {
            printf("%s %s<00>\n", address.c_str(), a[0].c_str());
            found = true;
        }
    }
    if (!found) {
        printf("name_query failed to find name %s\n", a[0].c_str());
    }
    return found ? 0 : 1;
}

int Tools::Kinit(const Words &a)
{
    if (a.size() != 1) {
        return kUnknownForm;
    }
    size_t at = a[0].rfind('@');
    std::string user = a[0].substr(0, at);
    std::string realm = at == std::string::npos ? "" : a[0].substr(at + 1);
    std::string configured;
    std::istringstream lines(FileText(kKrb5Conf));
    for (std::string line; std::getline(lines, line);) {
        // Found only with exactly one blank on each side of '='; the rest of the line is the
        // value, trailing blanks included. The last such line wins.
        size_t key = line.find("default_realm = ");
        if (key != std::string::npos) {
            configured = line.substr(key + strlen("default_realm = "));
        }
    }
    // Realms are compared case-sensitively here, and both the principal and krb5.conf have to name
    // the domain's own. This comes before the password, so a wrong realm hides a wrong password.
    if (!Ads() || realm != f_.realm || configured != f_.realm) {
        fprintf(stderr,
                "kinit: Cannot find KDC for realm \"%s\" while getting initial credentials\n",
                realm.c_str());
        return 1;
    }
    if (!Admin(user)) {
        fprintf(stderr, "kinit: Password incorrect while getting initial credentials\n");
        return 1;
    }
    return 0;
}

// The forms that carry a password read it from standard input.
bool ReadsPassword(const std::string &program, const Words &args)
{
    // Other calls must not touch standard input: reading runs to end of file and would hang a
    // caller that leaves it open.
    return program == "kinit" || (program == "net" && Has(args, "-U"));
}

}  // namespace

// Records come first, then the failure rules, then the real answer, so a call made to fail still
// leaves its input and its configuration copy for the test to read.
int main(int argc, char **argv)
{
    kest::test::StartStandIn(argc, argv);
    const std::string program = kest::base::PathName(argv[0]);
    Words args(argv + 1, argv + argc);
    std::string command = program;
    for (const std::string &arg : args) {
        command += " " + arg;
    }
    std::string input;
    if (ReadsPassword(program, args)) {
        input = ReadAll(stdin);
        // The record starts with argv[0] as called, while `command` starts with the bare name:
        // "/usr/kest/bin/net ads join" is recorded and "net ads join" is what failure rules match.
        RecordInput(std::string(argv[0]) + command.substr(program.size()), input);
    }
    // What the call was given, also when it is to fail.
    if (program == "kinit") {
        KeepCopy(dt::kKrb5Prefix, FileText(kKrb5Conf));
    } else if (program == "net" && args.size() >= 2 && args[1] == "join") {
        KeepCopy(dt::kJoinPrefix, FileText(OptionValue(args, "-s")));
    }
    DomainFixture fixture = dt::Load(FileText(dt::kState));
    if (const kest::test::ToolFailure *failure = FailureOf(fixture, command)) {
        // FailureOf has released the lock by now, so a delayed call does not hold up other tools.
        std::this_thread::sleep_for(std::chrono::milliseconds(failure->delayMs));
        // A rule with status 0 and no error text only delays: the call goes on to its usual
        // answer. With an error text, status 0 still ends the call here.
        if (failure->status != 0 || !failure->error.empty()) {
            if (!failure->error.empty()) {
                fprintf(stderr, "%s\n", failure->error.c_str());
            }
            return failure->status;
        }
    }
    Tools tools(fixture, input);
    if (program == "net") {
        return tools.Net(args);
    }
    if (program == "wbinfo") {
        return tools.Wbinfo(args);
    }
    if (program == "nmblookup") {
        return tools.Nmblookup(args);
    }
    if (program == "kinit") {
        return tools.Kinit(args);
    }
    // These two succeed with any arguments and print nothing; a failure rule is the way to make
    // them fail.
    if (program == "kestsyncdctime" || program == "kestdctest") {
        return 0;
    }
    return kUnknownForm;
}
