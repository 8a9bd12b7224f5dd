#include <cerrno>
#include <cstring>
#include <string>

#include "file_io.h"
#include "kest_service_action.h"
#include "pap_secret_line.h"
#include "pppoe_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "settings-files/replacement_commit.h"

namespace {

using kest::services::kPapSecrets;
using kest::services::kPppoeConf;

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
        bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Writes the one account line into a new file only we can read, which
// then takes the place of the old one.
bool WriteSecrets(const char *function, const std::string &line)
{
    kest::core::ReplaceOptions options;
    options.mode = 0600;
    kest::core::Replacement secrets;
    if (!secrets.Begin(kPapSecrets, options)) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", function,
                 __LINE__, strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    if (!kest::core::WriteAll(secrets.Fd(), line)) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to write PPPoE setting (%s)", function, __LINE__,
                 strerror(errno));
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    kest::core::ReplaceStep step = kest::services::CommitReplacement(secrets);
    if (step == kest::core::ReplaceStep::kWrite) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", function, __LINE__,
                 strerror(errno));
    }
    return step == kest::core::ReplaceStep::kDone;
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
