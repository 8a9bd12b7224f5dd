#ifndef KEST_SERVICES_SERVICE_CONF_CHANGE_H
#define KEST_SERVICES_SERVICE_CONF_CHANGE_H

// The change protocol of service definitions: the targets an option record
// selects, each with its copy beside it, and the copy, move and removal
// steps. Every step checks the exit status of the tool it runs: a partial
// copy reported as made, or a target removed before its copy took its
// place, would lose the definitions.

#include <string>
#include <vector>

#include "kest_service_conf.h"

namespace kest::services {

struct ChangeTarget {
    std::string target;
    std::string copy;  // "<target>.tmp.<pid>"
};

// The selected targets in their order; false (QLIB_ERR_BAD_PARAMETER) for an
// option that selects none of them.
bool ChangeTargets(const KEST_SERVICE_CONF_SET_INFO *option, std::vector<ChangeTarget> *targets);

// Copies ("/bin/cp -rf") a folder or file over the destination, which is
// removed first. 0, or -1.
int ChangeCopy(const std::string &source, const std::string &destination);

// Puts the copy back in the target's place by rename, so that a crash at any
// moment leaves the old or the new one there, then removes the one replaced
// once the copy and its new name are synced. 0, or -1 (logged; a failed sync
// or swap leaves both as they were, a failed sync after the swap keeps the
// one replaced).
int ChangeRestore(const std::string &copy, const std::string &target);

// A target that a crash left moved aside ("<target>.old.<pid>", the swap's
// fallback stopped between its two renames) is put back first: without it the
// target would be missing for every later step. Of several, the one moved
// last, its name synced. 0, or -1 (logged) when one is there but cannot be
// put back, or its folder cannot be synced (it is back then, not durably).
int ChangeRecoverAside(const std::string &target);

// Removes the path ("/bin/rm -rf") when it exists. 0, or -1 (logged).
int ChangeRemove(const std::string &path);

}  // namespace kest::services

#endif
