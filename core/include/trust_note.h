#ifndef KEST_CORE_TRUST_NOTE_H
#define KEST_CORE_TRUST_NOTE_H

// Root changes a file in a folder others can write only when it made the
// file itself, or the file is root's own with one name, or the file is the
// user's own and the operation is for it (a copy of the user's file into the
// user's folder, given the user's owner and mode). The last is stated here,
// on the descriptor, right after it was judged to be that user's file and
// before it is changed: the tests' trust checker then lets the change pass.
// Nothing else happens; outside the tests it costs a test of one address.

namespace kest::core {

void NoteUsersOwnFile(int fd);

}  // namespace kest::core

#endif
