// The source of a copied tree removed as far as it is what was copied.

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "qlib_log.h"
#include "tree_copied.h"
#include "tree_read_check.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

namespace {

// Walks the source and removes what still matches the copy; the rest stays and sets kept_ without
// ending the walk. With a unchanged and b rewritten since, a goes, b stays, and their folder then
// fails to go with ENOTEMPTY, which also counts as kept.
class CopiedRemover : public TreeVisitor {
public:
    CopiedRemover(const std::map<std::string, struct stat> &taken, const TreeRecord &record)
        : taken_(taken), record_(record)
    {
    }

    TreeVisit Entry(const Folder &folder, const char *name, const struct stat &st,
                    const std::string &relative) override
    {
        if (!Copied(relative, st)) {
            // A folder that does not match is not entered, so everything below it stays too.
            kept_ = true;
            return TreeVisit::kNext;
        }
        if (S_ISDIR(st.st_mode)) {
            return TreeVisit::kEnter;
        }
        // A file already gone is as good as removed.
        return folder.RemoveFile(name) || errno == ENOENT ? TreeVisit::kNext : TreeVisit::kStop;
    }

    bool Leave(const Folder &parent, const char *name, const Folder &folder,
               const std::string &) override
    {
        return Emptied(parent, name, folder);
    }

    // The folder goes once empty; one that holds what was kept stays.
    bool Emptied(const Folder &parent, const char *name, const Folder &folder)
    {
        if (parent.RemoveEmptyFolder(name, folder.Id())) {
            return true;
        }
        if (errno == ENOTEMPTY || errno == EEXIST) {
            kept_ = true;
            return true;
        }
        return false;
    }

    bool Kept() const { return kept_; }

private:
    // Folders and files that the copy holds (the record), links it made;
    // files and links only while they are as it read them.
    bool Copied(const std::string &relative, const struct stat &st) const
    {
        auto taken = taken_.find(relative);
        // Path and identity must both match: another file put at a copied path is kept.
        if (taken == taken_.end() || NodeIdOf(taken->second) != NodeIdOf(st)) {
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            // No times are compared for a folder: they change with each entry added or removed,
            // and the entries inside are judged one by one.
            return record_.Holds(relative, st);
        }
        if (S_ISREG(st.st_mode)) {
            return record_.Holds(relative, st) && tree::SameAsRead(taken->second, st);
        }
        // Sockets, devices and other kinds match nothing here and are kept.
        return S_ISLNK(st.st_mode) && tree::SameAsRead(taken->second, st);
    }

    const std::map<std::string, struct stat> &taken_;
    const TreeRecord &record_;
    bool kept_ = false;
};

}  // namespace

// The callback set here holds this object's address, so the object must outlive the copy that uses
// how.
void CopiedEntries::Watch(TreeCopy *how)
{
    auto before = how->take;
    how->take = [this, before](const std::string &relative, const struct stat &st) {
        // An earlier filter is asked first, so an entry it refuses is never noted as taken.
        if (before && !before(relative, st)) {
            return false;
        }
        taken_[relative] = st;
        return true;
    };
    how->record = &record_;
}

bool CopiedEntries::RemoveSource(const Folder &parent, const char *name, const NodeId &root) const
{
    struct stat st;
    if (!parent.StatChild(name, &st)) {
        return tree::Refused(parent.Path(), name, errno, "stat");
    }
    // The name must still lead to the copied root before anything is removed.
    if (NodeIdOf(st) != root || !S_ISDIR(st.st_mode)) {
        return tree::Refused(parent.Path(), name, ESTALE, "remove");
    }
    Folder top;
    CopiedRemover remover(taken_, record_);
    if (!parent.OpenFolderAs(name, root, &top) || !WalkTree(top, remover) ||
        !remover.Emptied(parent, name, top)) {
        return false;
    }
    if (remover.Kept()) {
        QLIB_LOG(LOG_WARNING, "%s:%d [%s] keeps what was not copied or changed since",
                 parent.PathOf(name).c_str());
        // Set after the log call, which may change errno itself.
        errno = ENOTEMPTY;
        return false;
    }
    return true;
}

}  // namespace kest::core
