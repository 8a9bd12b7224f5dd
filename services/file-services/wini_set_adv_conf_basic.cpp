/*
 * Puts the basic group of settings into the caller's hash as text, without touching the disk. The
 * wideLinks flag drives two keys, "wide links" and "allow insecure widelinks", so the two cannot
 * differ after a save.
 */
#include <cstring>
#include <string>

#include "adv_conf_keys.h"
#include "wini_adv_conf.h"

using kest::services::AdvYesNo;

int WINISetAdvConfBasic(const WINI_ADV_CONF *pConf, PQLIBSZHASH *ppHash)
{
    QLIB_ARG_CHECK(NULL != pConf && NULL != ppHash, 0, -1);
    // Kept in a named string, like veto below, because the table passes on only a pointer to its
    // characters; a log level of 3 is stored as "3".
    const std::string logLevel = std::to_string(pConf->logLevel);
    // The length is bounded by the field's size, so a veto list that fills the field without a
    // terminator is still read correctly.
    const std::string veto(pConf->szVetoFiles,
                           strnlen(pConf->szVetoFiles, sizeof pConf->szVetoFiles));
    return kest::services::AdvSetKeys(ppHash,
                                      {
                                          {"follow symlinks", AdvYesNo(pConf->followSymlinks)},
                                          {"wide links", AdvYesNo(pConf->wideLinks)},
                                          {"allow insecure widelinks", AdvYesNo(pConf->wideLinks)},
                                          {"msdfs root", AdvYesNo(pConf->msdfsRoot)},
                                          {"vfs objects", pConf->dirSort ? "dirsort" : ""},
                                          {"enable veto files", AdvYesNo(pConf->enableVetoFiles)},
                                          {"reset on zero vc", AdvYesNo(pConf->resetOnZeroVc)},
                                          {"log level", logLevel.c_str()},
                                          {"veto files", veto.c_str()},
                                      });
}
