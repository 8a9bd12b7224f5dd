#ifndef KEST_CORE_TREE_COPIED_H
#define KEST_CORE_TREE_COPIED_H

// A tree moved by a copy and the removal of its source: only what arrived in
// the copy goes, and only while it is still what the copy read. What a user
// put in the source while it was copied (a folder renamed aside, a file
// saved again, a FIFO the copy leaves out) stays there.

#include <map>
#include <string>
#include <sys/stat.h>

#include "tree_walk.h"

namespace kest::core {

class CopiedEntries {
public:
    // Sets how's take (keeping one it has) and record, so that the copy
    // made with it tells this what it took.
    void Watch(TreeCopy *how);

    // Removes the source tree, the folder `name` of parent (checked to be
    // `root`), from its descriptors: every file and link that is still as
    // the copy read it, then every folder so emptied. True when nothing of
    // it is left; false (errno ENOTEMPTY, logged once) when something was
    // kept, or at the first entry that cannot go.
    bool RemoveSource(const Folder &parent, const char *name, const NodeId &root) const;

private:
    std::map<std::string, struct stat> taken_;
    TreeRecord record_;
};

}  // namespace kest::core

#endif
