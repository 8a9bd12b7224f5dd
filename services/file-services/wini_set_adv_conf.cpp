/*
 * Saves chosen groups of settings into the "global" section of WINI_SMBINFO_CONF. The existing
 * section is loaded into a hash first, the group setters change their own keys in it, and the
 * result is written to a temporary that then replaces the file. Keys that no setter touches
 * therefore keep their old values.
 */
#include "qlib_err.h"
#include "qlib_file.h"
#include "settings-files/replacement_commit.h"
#include "wini_adv_conf.h"

namespace {

int Write(const WINI_ADV_CONF &conf, int mode, PQLIBSZHASH *ppHash)
{
    if (QLIBCFileGetSection(WINI_SMBINFO_CONF, "global", ppHash) < 0) {
        return -1;
    }
    // The mode bits are tested one by one, so WINI_ADV_CONF_ALL can run both setters on the same
    // hash. A failing setter returns before the temporary is begun, which leaves the configuration
    // file as it was.
    if ((mode & WINI_ADV_CONF_ADVANCED) && WINISetAdvConfAdvanced(&conf, ppHash) != 0) {
        return -1;
    }
    if ((mode & WINI_ADV_CONF_BASIC) && WINISetAdvConfBasic(&conf, ppHash) != 0) {
        return -1;
    }
    // The section goes into a fresh empty temporary, so nothing left by an
    // interrupted write can stand in its place.
    kest::core::Replacement replacement;
    if (!replacement.Begin(WINI_SMBINFO_CONF)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    if (QLIBCFileAddSection(replacement.TemporaryPath().c_str(), "global", *ppHash,
                            "    %s=%s\n") != 1) {
        return -1;
    }
    return kest::services::CommitReplacement(replacement) == kest::core::ReplaceStep::kDone ? 0
                                                                                            : -1;
}

}  // namespace

int WINISetAdvConf(WINI_ADV_CONF conf, int mode)
{
    QLIB_ARG_CHECK(WINI_ADV_CONF_BASIC <= mode && WINI_ADV_CONF_ALL >= mode, mode, -1);
    PQLIBSZHASH hash = QLIBCSzHashAlloc(2048);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Write gets the address of hash, so the free below acts on whatever pointer the variable
    // holds after the call, whether it succeeded or not.
    int rc = Write(conf, mode, &hash);
    QLIBCSzHashFree(hash);
    return rc;
}
