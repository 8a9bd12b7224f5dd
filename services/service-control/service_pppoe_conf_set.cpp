#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "kest_service_action.h"
#include "pap_secret_line.h"
#include "pppoe_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

using kest::services::kPapSecrets;
using kest::services::kPppoeConf;

constexpr const char *kPapSecretsTmp = "/etc/ppp/pap-secrets.tmp";

// The text of a field, or false when it does not end within the field.
bool FieldText(const char *field, size_t size, std::string *text)
{
    size_t length = strnlen(field, size);
    if (length == size) {
        return false;
    }
    text->assign(field, length);
    return true;
}

// pap-secrets has one account per line, its fields apart by tabs.
bool FitsOneLine(const std::string &text)
{
    return text.find_first_of("\t\r\n") == std::string::npos;
}

bool IsInterfaceName(const std::string &name)
{
    for (char c : name) {
        bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Writes the one account line into a new file only we can read, replacing
// whatever stood at its path (a link is removed, never followed).
bool WriteSecrets(const char *function, const std::string &line)
{
    if (unlink(kPapSecretsTmp) != 0 && errno != ENOENT) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", function,
                 __LINE__, strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    int fd = open(kPapSecretsTmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", function,
                 __LINE__, strerror(errno));
        if (fd >= 0) {
            close(fd);
            unlink(kPapSecretsTmp);
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    bool ok = true;
    if (fchmod(fd, 0600) != 0 || fputs(line.c_str(), out) < 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to write PPPoE setting (%s)", function, __LINE__,
                 strerror(errno));
        ok = false;
    } else if (fflush(out) != 0 || fsync(fd) != 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", function, __LINE__,
                 strerror(errno));
        ok = false;
    }
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        unlink(kPapSecretsTmp);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    if (rename(kPapSecretsTmp, kPapSecrets) != 0) {
        unlink(kPapSecretsTmp);
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return false;
    }
    return true;
}

}  // namespace

int KESTServicePPPoEConfSet(const KEST_PPPOE_CONF *pConf)
{
    // pppd takes a password beginning with "@" for the name of a file to read
    // it from, quoted or not: no line can carry one.
    std::string eth, user, password;
    if (pConf == nullptr || !FieldText(pConf->eth, sizeof pConf->eth, &eth) ||
        !FieldText(pConf->user, sizeof pConf->user, &user) ||
        !FieldText(pConf->password, sizeof pConf->password, &password) || !IsInterfaceName(eth) ||
        !FitsOneLine(user) || !FitsOneLine(password) || password[0] == '@') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCFileSetKeyValue(kPppoeConf, "ETH", eth.c_str(), "%s=%s\n") != 1) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to edit %s", kPppoeConf);
        return -1;
    }
    std::string escaped = kest::services::EscapePppoeUser(user);
    if (QLIBCFileSetKeyValue(kPppoeConf, "USER", escaped.c_str(), "%s=%s\n") != 1) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to edit %s", kPppoeConf);
        return -1;
    }
    return WriteSecrets(__func__, kest::services::PapSecretLineWrite(user, password)) ? 0 : -1;
}
