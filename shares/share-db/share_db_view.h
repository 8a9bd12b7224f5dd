#ifndef KEST_SHARES_SHARE_DB_VIEW_H
#define KEST_SHARES_SHARE_DB_VIEW_H

// The live share database is changed in place, and a handle keeps the pages
// it read in a cache of its own. What a handle shows is therefore told by the
// file's change generation (change_generation.h), read before the handle
// opened the file: while the generation is still that one, the file still
// has the stamp that generation gave it, and the handle changed nothing that
// is not in the file, its pages are the file's. A handle found behind is
// opened again on the live file before it answers; a handle that wrote
// answers from its own pages until its changes are in the file, and then
// tells them: it raises the generation and notes, in the database, the
// shares each generation changed, so that a reader that kept something can
// catch up with them alone. A file changed by anything else has a stamp no
// generation gave it: no handle of it is current until the next change
// told, and what is kept of it is read anew.

#include <string>
#include <vector>

#include "change_generation.h"
#include "kest_share.h"

namespace kest::shares {

// What a live handle was opened on, kept beside the handle (whose layout is
// the callers'): a handle without one is never taken as current.
struct ShareView {
    core::ChangeGeneration generation;  // as read before the file
    unsigned long changes = 0;          // the handle's count when its pages were the file's
    // Its changes since began on the file as that generation left it.
    bool vouched = false;
};

// The set's hooks: a live handle's view taken before its file is opened,
// and its changes told before it closes.
void ShareViewOpening(void *handle);
void ShareViewClosing(void *handle);
void ShareViewFree(void *handle);

// Whether the handle's pages are the live file as it is: a live handle, no
// change of its own that is not in the file, and the file unchanged since.
bool ShareViewCurrent(KEST_SHARE_DB *db);
// Makes a live handle that is behind current by opening it again on the live
// file (nothing is done to a handle that wrote, or to another database's).
// Whether it is current afterwards.
bool ShareViewRefresh(KEST_SHARE_DB *db);
// The generation of a current handle's pages.
const core::ChangeGeneration &ShareViewGeneration(const KEST_SHARE_DB *db);

// Before a live handle changes a share: a handle without changes of its
// own is made current first, so that its changes start from the file as it
// is (and can be told as all that changed).
void ShareViewBeginChange(KEST_SHARE_DB *db);
// After: the share key (stored form, without its NUL) noted in the database
// for the generation the handle's changes will make.
void ShareViewNoteChange(KEST_SHARE_DB *db, const std::string &key);
// The handle's changes put in the file and told; its view is current again.
// -1 when the file could not be written.
int ShareViewPublish(KEST_SHARE_DB *db);

// The keys the generations after `from` up to `to` changed, read through a
// current handle: false when some generation between is not noted (a
// rebuild, or too many shares at once).
bool ShareViewChangesSince(KEST_SHARE_DB *db, uint64_t from, uint64_t to,
                           std::vector<std::string> &keys);

}  // namespace kest::shares

#endif
