/*
 * Removes "max protocol" from the [global] section of a Samba configuration. The section is first
 * loaded into a hash just to see whether the key is there; only then is the file copied line by
 * line into a replacement, which takes the file's place once the whole copy has succeeded.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "file_replace.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_szhash.h"

namespace {

constexpr const char *kKey = "max protocol";

bool IsMaxProtocolPair(const char *line)
{
    // The matcher takes a writable pointer, so it gets a copy and the line stays intact for
    // writing. A line without '=' is not a pair.
    std::string copy = line;
    return copy.find('=') != std::string::npos && QLIBCFileLineKeyMatch(&copy[0], kKey) == 1;
}

// Copies the file without the pairs of the key in its [global] sections;
// every other line, comments and includes among them, stays where it is.
bool DropFromGlobal(const char *path)
{
    struct stat st;
    FILE *in = fopen(path, "re");
    if (in == nullptr || fstat(fileno(in), &st) != 0) {
        if (in != nullptr) {
            fclose(in);
        }
        return false;
    }
    kest::core::ReplaceOptions options;
    options.like = &st;
    kest::core::Replacement out;
    bool ok = out.Begin(path, options) && out.Out() != nullptr;
    // Lines ahead of the first section header are outside [global] and are kept.
    bool inGlobal = false;
    char *line = nullptr;
    size_t capacity = 0;
    for (ssize_t length; ok && (length = getline(&line, &capacity, in)) >= 0;) {
        if (line[0] == '[') {
            // Each header switches the state, so "max protocol = SMB3" is dropped under [global]
            // but kept under a following [share].
            inGlobal = QLIBCFileMatchSection(line, static_cast<size_t>(length), "global") == 1;
        } else if (inGlobal && IsMaxProtocolPair(line)) {
            continue;
        }
        ok = fwrite(line, 1, static_cast<size_t>(length), out.Out()) == static_cast<size_t>(length);
    }
    free(line);
    // getline also returns -1 on errors; requiring a clean end of file keeps a cut-off copy from
    // being committed.
    ok = ok && !ferror(in) && feof(in);
    fclose(in);
    return ok && out.Commit() == kest::core::ReplaceStep::kDone;
}

}  // namespace

int SmbConfRemoveMaxProtocol(const char *szPath)
{
    QLIB_ARG_CHECK(nullptr != szPath, 0, -1);
    QLIBSZHASH *global = QLIBCSzHashAlloc(1024);
    if (global == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to alloc hash, (%m)" QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    int pairs = QLIBCFileGetSection(szPath, "global", &global);
    // Only the presence of the key is kept, since the hash is freed on the next line.
    bool found = QLIBCSzHashGetValue(global, kKey) != nullptr;
    QLIBCSzHashFree(global);
    // A [global] section without pairs is reported as a failure, just like one that cannot be
    // read.
    if (pairs < 1) {
        MIGRATION_LOG(LOG_ERR, "%s:%d QLIBCFileGetSection(%s, %s) fail (%m)" QLIB_ERR_FMT, szPath,
                      "global", QLIB_ERR_ARGS);
        return -1;
    }
    // With the key already gone the file is not rewritten, so repeated runs leave it untouched.
    if (!found) {
        return 0;
    }
    if (!DropFromGlobal(szPath)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove [%s] from [global] of %s (%m)", kKey,
                      szPath);
        return -1;
    }
    return 0;
}
