/*
 * Reads the space metadata file and collects the sections that match a filter. Each section name
 * is a space path, and its keys give the description and the reuse id. Matches are gathered on a
 * private list and joined to the caller's list only at the end, so a failure returns -1 without
 * touching that list.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_space_list.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_szhash.h"
#include "space_state_folder.h"
#include "unique_fd.h"

namespace {

// A set filter text that the section's value (null when the key is
// missing) does not equal.
bool Mismatch(const char *wanted, const char *have)
{
    return wanted != nullptr && (have == nullptr || strcmp(wanted, have) != 0);
}

}  // namespace

int KESTSpaceMetaEnum(const SPACE_META_FILTER *pFilter, SPACE_META **ppList)
{
    // Read through the folder's descriptor and the file's: what is read is
    // root's own file in root's own folder, whatever the names hold meanwhile.
    kest::base::UniqueFd file(kest::storage::OpenStateFile(SPACE_META_NAME));
    // A missing file means no metadata and gives 0; any other failure to open is an error.
    if (!file.Valid()) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d " SPACE_META_FILE " is not root's alone: it is not read");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // This path names the open descriptor, so file has to stay open until the last section is
    // read.
    const std::string meta = kest::storage::DescriptorPath(file.Get());
    PQLIBSZLIST sections = QLIBCSzListAlloc(128);
    if (sections == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (QLIBCFileEnumSection(meta.c_str(), &sections) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to enum file sections [%s] " QLIB_ERR_FMT, SPACE_META_FILE,
                 QLIB_ERR_ARGS);
        QLIBCSzListFree(sections);
        return -1;
    }
    PQLIBSZHASH hash = QLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIBCSzListFree(sections);
        return -1;
    }
    // Without a filter an empty one stands in, whose null fields match everything.
    const SPACE_META_FILTER none{};
    const SPACE_META_FILTER &filter = pFilter != nullptr ? *pFilter : none;
    SPACE_META *found = nullptr;
    int count = 0;
    for (int i = 0; i < QLIBCSzListCount(sections); ++i) {
        const char *name = QLIBCSzListItem(sections, i);
        if (filter.szSpacePath != nullptr && strcmp(filter.szSpacePath, name) != 0) {
            continue;
        }
        // Without clearing, a key missing from this section would still show the value of the
        // section before.
        QLIBCSzHashClear(hash);
        if (QLIBCFileGetSection(meta.c_str(), name, &hash) <= 0) {
            continue;
        }
        const char *desc = QLIBCSzHashGetValue(hash, "desc");
        const char *reuseId = QLIBCSzHashGetValue(hash, "reuse_space_id");
        if (Mismatch(filter.szDescription, desc) || Mismatch(filter.szReuseSpaceId, reuseId)) {
            continue;
        }
        // From here to the end of the loop body, meta is the new record and hides the path string
        // of the same name. The hash values are copied into it before the next clear.
        SPACE_META *meta = KESTSpaceMetaAlloc();
        if (meta == nullptr) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to alloc space meta");
            continue;
        }
        snprintf(meta->szDescription, sizeof meta->szDescription, "%s", desc ? desc : "");
        snprintf(meta->szReuseSpaceId, sizeof meta->szReuseSpaceId, "%s", reuseId ? reuseId : "");
        snprintf(meta->szSpacePath, sizeof meta->szSpacePath, "%s", name);
        KESTSpaceMetaPush(&found, meta);
        ++count;
    }
    QLIBCSzHashFree(hash);
    QLIBCSzListFree(sections);
    if (ppList != nullptr) {
        if (found != nullptr) {
            // KESTSpaceMetaPush links its argument without changing pNext, so one call appends the
            // whole chain.
            KESTSpaceMetaPush(ppList, found);
        }
    } else {
        // A caller that passes no list still gets the count.
        KESTSpaceMetaFree(found);
    }
    return count;
}
