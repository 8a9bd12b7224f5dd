#ifndef KEST_TESTS_SERVICES_DOUBLES_H
#define KEST_TESTS_SERVICES_DOUBLES_H

// Recording doubles of the network, services and domain calls that share and
// account code makes, answering from a state the test sets. Installed for the
// object's life; the defaults come back after.

#include <map>
#include <string>
#include <vector>

namespace kest::test {

struct DomainState {
    bool member = false;
    bool samba = false;
    bool cacheDue = false;                        // the expiry record's answer
    std::map<std::string, std::string> users;     // upper-cased name -> stored form
    std::string sid;                              // empty: no SID
    std::map<std::string, std::string> sidNames;  // SID -> account name
};

class ServicesDoubles {
public:
    ServicesDoubles();
    ~ServicesDoubles();
    ServicesDoubles(const ServicesDoubles &) = delete;
    ServicesDoubles &operator=(const ServicesDoubles &) = delete;

    DomainState &State();
    // Every call made, "WINIQuery1" or "KESTDomainNameGetBySid S-1-5-...".
    const std::vector<std::string> &Calls() const;
};

}  // namespace kest::test

#endif
