/*
 * Fills the caller's PPPoE settings from two files. The interface and the escaped user name come
 * from pppoe.conf, and that name is then the key to the account line in pap-secrets, so the order
 * of the reads matters. An empty user name or an account that is not there still succeeds, with
 * user and password left empty.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_service_action.h"
#include "pap_secret_line.h"
#include "pppoe_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

using kest::services::kPapSecrets;
using kest::services::kPppoeConf;

// Room for the escaped form of the longest user name.
constexpr int kEscapedUserSize = 512;

// Finds the account of the escaped user name in pap-secrets. False when the
// file cannot be read; an absent account leaves both texts empty.
bool ReadSecret(const char *function, const std::string &escapedUser, KEST_PPPOE_CONF *pConf)
{
    FILE *in = fopen(kPapSecrets, "re");
    if (in == nullptr) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to open %s", function, __LINE__, kPapSecrets);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    char *raw = nullptr;
    size_t size = 0;
    // getline reuses and grows the one buffer from line to line, so it is freed once, after the
    // loop.
    while (getline(&raw, &size, in) > 0) {
        std::string password;
        if (!kest::services::PapSecretLineRead(raw, escapedUser, &password)) {
            continue;
        }
        // The caller gets the plain name: a\#b in the file becomes a#b here.
        std::string user = kest::services::UnescapePppoeUser(escapedUser);
        snprintf(pConf->user, sizeof pConf->user, "%s", user.c_str());
        snprintf(pConf->password, sizeof pConf->password, "%s", password.c_str());
        // The first matching line wins.
        break;
    }
    free(raw);
    fclose(in);
    return true;
}

}  // namespace

int KESTServicePPPoEConfGet(KEST_PPPOE_CONF *pConf)
{
    if (pConf == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) bad parameter PPPoEConf");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Clearing first is what makes the texts empty on the paths that return before they are
    // filled.
    memset(pConf, 0, sizeof *pConf);
    // A result of 0 fails for the interface, while for the user name below only a negative one
    // does.
    if (QLIBCFileGetKeyValue(kPppoeConf, "ETH", pConf->eth, sizeof pConf->eth, 0) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get PPPoE ETH setting." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    char escaped[kEscapedUserSize] = {};
    if (QLIBCFileGetKeyValue(kPppoeConf, "USER", escaped, sizeof escaped, 0) < 0) {
        return -1;
    }
    if (escaped[0] == '\0') {
        return 0;
    }
    return ReadSecret(__func__, escaped, pConf) ? 0 : -1;
}
