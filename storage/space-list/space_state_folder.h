#ifndef KEST_STORAGE_SPACE_STATE_FOLDER_H
#define KEST_STORAGE_SPACE_STATE_FOLDER_H

// The folder of the storage state files, /tmp/space. It is root's own, so
// what is inside is root's; in the sticky /tmp nobody else can rename or
// remove root's folder once it stands. Anything else at its name is nobody's
// state: readers find nothing there, and KESTSpaceTmpFolderCreate puts a
// fresh folder of root's in its place.

#include <string>

namespace kest::storage {

// A descriptor (O_DIRECTORY, close-on-exec) of /tmp/space as root's own
// folder that nobody else may write, opened without following a link. -1
// with errno: ENOENT nothing there, EPERM anything else. Nothing is moved.
int OpenStateFolder();

// A state file of the folder opened for reading, judged through the folder's
// descriptor and its own: root's own file in root's own folder. -1 with
// errno: ENOENT the folder or the file missing, EPERM anything else.
int OpenStateFile(const char *name);

// The name by which a reader that takes a path reads an open descriptor: the
// very file that was judged, whatever its name holds by then.
std::string DescriptorPath(int fd);

}  // namespace kest::storage

#endif
