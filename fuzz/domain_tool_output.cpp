// What the domain tools print and leave in the private files: node status,
// domain and SID information, the stored account, the KDC and primary
// controller files, the workgroup file and the lines of a list file.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "domain/domain_parse.h"

using namespace kest::services::domain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string out;
    NodeStatusDomainGroup(text);
    DomainInfoSid(text, &out);
    SidAccountName(text, &out);
    StoredAccount account;
    StoredAccountLine(text, &account);
    for (size_t limit : {size_t(1), size_t(16), size_t(128), size_t(8196)}) {
        if (KdcServerList(text, limit).size() >= limit) {
            abort();
        }
    }
    PdcAddress(text);
    WorkgroupOfLine(text, &out);
    if (ListedName(text).size() > text.size()) {
        abort();
    }
    return 0;
}
