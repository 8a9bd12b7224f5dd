/*
 * Works out the default passive FTP port range from maxservices in the defaults file, or from 128
 * if that cannot be read.
 */
#include "kest_ftp.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "settings-files/settings_read.h"

namespace {

constexpr int kFirstPort = 55536;
constexpr int kDefaultMaxServices = 128;

}  // namespace

int KESTFTPDefaultPasvPortGet(KEST_FTP_PASV_RANGE *pRange)
{
    if (pRange == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string value;
    int services = kDefaultMaxServices;
    if (kest::services::SettingRead(QLIB_INFO_DEFAULTS_CONF, "maxservices", 512, &value) > 0) {
        services = kest::services::NumberOf(value);
    }
    // Two ports for every 32 services the model allows.
    pRange->first = kFirstPort;
    // The division drops the remainder. 128 services give 2 * 4 = 8 ports, 55536 to 55543; 100
    // give 2 * 3 = 6, up to 55541.
    pRange->last = kFirstPort - 1 + 2 * (services / 32);
    return 0;
}
