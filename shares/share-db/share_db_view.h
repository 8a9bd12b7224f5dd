#ifndef KEST_SHARES_SHARE_DB_VIEW_H
#define KEST_SHARES_SHARE_DB_VIEW_H

// The live share database is changed in place, and a handle keeps the pages
// it read in a cache of its own. What a handle shows is therefore told by the
// file's change generation (change_generation.h), read before the handle
// opened the file: while the generation is settled and still that one, the
// file still has the stamp that generation gave it, and the handle changed
// nothing, its pages are the file's. A handle found behind, or whose
// generation cannot be known (a change under way or its writer dead, the lock
// file lost or unreadable), is opened again on the live file before it
// answers. A handle that writes first tells its change begun, and is made
// current (opened again when the file is not what the last change done left
// it); it answers from its own pages until its changes are in the file, and
// then tells them done, noting in the database the shares each change
// touched, so that a reader that kept something catches up with them alone.
// A handle is current only while the live name still names its file: one
// whose file was replaced under it is opened again, and one replaced under
// its own change writes nothing more and tells that change failed.
// One handle of a process writes at a time: another that begins a change
// puts the first's changes in the file before its own. A file changed by
// anything else has a stamp no generation gave it: no handle of it is current
// until the next change told, and what is kept of it is read anew.

#include <string>
#include <vector>

#include "change_generation.h"
#include "kest_share.h"

namespace kest::shares {

// What a live handle was opened on, kept beside the handle (whose layout is
// the callers'): every live handle has one.
struct ShareView {
    core::ChangeGeneration generation;  // as read before the file, or as its own change left it
    unsigned long changes = 0;          // the handle's count when its pages were the file's
    bool writing = false;               // its change told begun, not yet done
    core::ChangeGeneration mark;        // that change's generation
    unsigned long begunAt = 0;          // the handle's count when it began
    // Its change began on the file as the last change done left it: what it
    // notes is all that changed since.
    bool vouched = false;
};

// The set's hooks: a live handle's view taken before its file is opened
// (false, out of memory, when it cannot be kept: the handle is not opened),
// and its changes told before it closes.
bool ShareViewOpening(void *handle);
void ShareViewClosing(void *handle);
void ShareViewFree(void *handle);

// Whether the handle's pages are the live file as it is: a live handle, no
// change of its own under way, and the file unchanged since.
bool ShareViewCurrent(KEST_SHARE_DB *db);
// Makes a live handle that is behind, or that cannot tell, current by
// opening it again on the live file (nothing is done to a handle that is
// writing, or to another database's). Whether it is current afterwards;
// whether it was opened again in *reopened.
bool ShareViewRefresh(KEST_SHARE_DB *db, bool *reopened = nullptr);
// The generation of a current handle's pages.
const core::ChangeGeneration &ShareViewGeneration(const KEST_SHARE_DB *db);

// Before a live handle is read for a write or changes the file: another
// handle's change of this process put in the file, this one's told begun,
// and the handle made current. 0, or -1 (QLIB_ERR_DB_PUT or the code of the
// failure, logged) when that cannot be done: the caller then writes nothing.
// Nothing is done for another database's handle.
int ShareViewBeginChange(KEST_SHARE_DB *db);
// Before the handle stores the share key (stored form, without its NUL) or
// deletes it: the key noted in the database for the change under way.
void ShareViewNoteChange(KEST_SHARE_DB *db, const std::string &key);
// The handle's changes put in the file and told done; its view is current
// again. -1 when the file could not be written (the change stays told begun:
// readers read the file), or when the name no longer names the file the
// change went into (QLIB_ERR_DB_PUT: the change is lost, told done on what
// the name holds).
int ShareViewPublish(KEST_SHARE_DB *db);

// The keys the changes between the generations `from` and `to` (both
// settled) touched, read through a current handle: false when some change
// between is not noted (a rebuild, too many shares at once, one that began
// on a file others had changed, or whose writer died).
bool ShareViewChangesSince(KEST_SHARE_DB *db, uint64_t from, uint64_t to,
                           std::vector<std::string> &keys);

}  // namespace kest::shares

#endif
