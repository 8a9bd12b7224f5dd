/*
 * Keeps for each relative path the identity of the node last added there; Holds goes through Find,
 * so an unknown path and a replaced node both give false.
 */
#include <string>
#include <sys/stat.h>

#include "tree_walk.h"

namespace kest::core {

void TreeRecord::Add(const std::string &relative, const struct stat &st)
{
    seen_[relative] = NodeIdOf(st);
}

bool TreeRecord::Find(const std::string &relative, NodeId *id) const
{
    auto found = seen_.find(relative);
    if (found == seen_.end()) {
        return false;
    }
    *id = found->second;
    return true;
}

bool TreeRecord::Holds(const std::string &relative, const struct stat &st) const
{
    NodeId id;
    return Find(relative, &id) && id == NodeIdOf(st);
}

}  // namespace kest::core
