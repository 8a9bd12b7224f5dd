#include <cstring>
#include <sys/stat.h>

#include "conf_info_tmp_path.h"
#include "file_io.h"
#include "file_replace.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "shared_names.h"

int QLIBCINFOCopyKeyValToTmp(const char *szKey)
{
    char target[64];
    if (!kest::core::ConfInfoTmpPath(target, QLIB_INFO_TMP_PREFIX "%s", szKey)) {
        return -1;
    }
    char value[64];
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, szKey, value, sizeof value, 0) <= 0) {
        return -1;
    }
    // /tmp is everyone's: the value goes into a fresh file of our own under
    // a name nobody can guess, which then takes the published name. Whatever
    // the umask, nobody else may write it: a reader would not trust it.
    kest::core::ReplaceOptions options;
    options.mode = 0644;
    kest::core::Replacement replacement;
    if (!replacement.Begin(target, options)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to create/truncate file %s", target);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    const std::string temp = replacement.TemporaryPath();
    if (!kest::core::WriteAll(replacement.Fd(), value, strlen(value))) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write %s to file %s", value, temp.c_str());
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    switch (replacement.Commit()) {
    case kest::core::ReplaceStep::kDone:
        return 0;
    case kest::core::ReplaceStep::kRename:
        QLIB_LOG(LOG_ERR, "%s:%d failed to rename %s to %s", temp.c_str(), target);
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        return -1;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d failed to write %s to file %s", value, temp.c_str());
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
}
