/*
 * Fills a KEST_FTP_CONF from the settings file. KESTFTPConfigGet reads the port and the anonymous
 * root itself, walks kFields for the flags and numbers, and asks SecurityMode for the mode last. A
 * read error in the first three steps ends the call with -1 and a partly filled structure, while
 * SecurityMode has no failure result.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "kest_ftp.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "settings-files/settings_read.h"

namespace {

using kest::services::IsYes;
using kest::services::SettingRead;

constexpr int kValueSize = 512;

struct SecureValue {
    const char *value;
    int mode;
};

constexpr SecureValue kSecureValues[] = {
    {"nosecure", KEST_FTP_SECURITY_PLAIN},
    {"onlysecure", KEST_FTP_SECURITY_SECURE},
    {"both", KEST_FTP_SECURITY_BOTH},
};

// The mode from the server switch and the secure-transfer keys; a key that
// cannot be read counts as absent.
int SecurityMode()
{
    std::string enableSsl, run, onlySsl;
    int hasEnableSsl = SettingRead(QLIB_INFO_CONF, "ftpenablessl", kValueSize, &enableSsl);
    SettingRead(QLIB_INFO_CONF, "runftpd", kValueSize, &run);
    // A server that is not switched on is OFF, whatever the secure-transfer keys say.
    if (!IsYes(run)) {
        return KEST_FTP_SECURITY_OFF;
    }
    // ftpenablessl decides alone when it is present, and a value outside the table means OFF.
    // Otherwise ftponlyssl chooses: yes gives SECURE, any other value gives BOTH.
    if (hasEnableSsl == 1) {
        for (const SecureValue &secure : kSecureValues) {
            if (strcasecmp(enableSsl.c_str(), secure.value) == 0) {
                return secure.mode;
            }
        }
        return KEST_FTP_SECURITY_OFF;
    }
    SettingRead(QLIB_INFO_CONF, "ftponlyssl", kValueSize, &onlySsl);
    return IsYes(onlySsl) ? KEST_FTP_SECURITY_SECURE : KEST_FTP_SECURITY_BOTH;
}

// One row per plain setting: the key, how its text is converted, and the member that receives it.
// A further int32_t setting needs a row in kFields and no change to the loop.
struct Field {
    const char *key;
    enum { kFlag, kNumber } kind;
    int32_t KEST_FTP_CONF::*member;
};

constexpr Field kFields[] = {
    {"ftp_trans_ext_ip", Field::kFlag, &KEST_FTP_CONF::transExtIp},
    {"ftpflowcontrol", Field::kFlag, &KEST_FTP_CONF::flowControl},
    {"ftpmaxuploadrate", Field::kNumber, &KEST_FTP_CONF::maxUploadRate},
    {"ftpmaxdownloadrate", Field::kNumber, &KEST_FTP_CONF::maxDownloadRate},
    {"ftpanonymouslogin", Field::kFlag, &KEST_FTP_CONF::anonymousLogin},
    {"ftpanonymouschroot", Field::kFlag, &KEST_FTP_CONF::anonymousChroot},
    {"ftplowport", Field::kNumber, &KEST_FTP_CONF::lowPort},
    {"ftphighport", Field::kNumber, &KEST_FTP_CONF::highPort},
    {"ftpsupportutf8", Field::kFlag, &KEST_FTP_CONF::supportUtf8},
    {"ftpmaxconnperip", Field::kNumber, &KEST_FTP_CONF::maxConnPerIp},
    {"ftpxferlog", Field::kFlag, &KEST_FTP_CONF::xferLog},
    {"ftp_enable_fxp", Field::kFlag, &KEST_FTP_CONF::enableFxp},
    {"ftpUserChroot", Field::kFlag, &KEST_FTP_CONF::userChroot},
};

}  // namespace

int KESTFTPConfigGet(KEST_FTP_CONF *pConfig)
{
    QLIB_ARG_CHECK(nullptr != pConfig, 0, -1);
    // Zeroing first leaves the members not yet read at 0 if a later read fails.
    memset(pConfig, 0, sizeof *pConfig);
    std::string value;
    if (SettingRead(QLIB_INFO_CONF, "ftpport", sizeof pConfig->szPort, &value) < 0) {
        return -1;
    }
    snprintf(pConfig->szPort, sizeof pConfig->szPort, "%s", value.empty() ? "21" : value.c_str());
    if (SettingRead(QLIB_INFO_CONF, "ftpanonymousroot", sizeof pConfig->szAnonymousRoot, &value) <
        0) {
        return -1;
    }
    snprintf(pConfig->szAnonymousRoot, sizeof pConfig->szAnonymousRoot, "%s", value.c_str());
    for (const Field &field : kFields) {
        if (SettingRead(QLIB_INFO_CONF, field.key, kValueSize, &value) < 0) {
            return -1;
        }
        // With "ftpxferlog" set to yes the row is a flag, so xferLog becomes 1; the text of
        // "ftplowport" goes through NumberOf and lands in lowPort.
        pConfig->*field.member =
            field.kind == Field::kFlag ? (IsYes(value) ? 1 : 0) : kest::services::NumberOf(value);
    }
    pConfig->securityMode = SecurityMode();
    return 0;
}
