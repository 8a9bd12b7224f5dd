#ifndef KEST_SHARES_EA_FRESH_STREAM_H
#define KEST_SHARES_EA_FRESH_STREAM_H

// A stream file written whole, never in place: "@eaDir" is everyone's, so
// what stands at a stream file's name may be another user's file or a second
// name of one that is not the path's at all. The new content goes into a
// fresh file beside the name, which is renamed over it once synced. The
// same holds for a sidecar in a user's folder.

#include <string>
#include <sys/types.h>

#include "ea_place.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::shares::ea {

class FreshStream {
public:
    FreshStream() = default;
    ~FreshStream();
    FreshStream(const FreshStream &) = delete;
    FreshStream &operator=(const FreshStream &) = delete;

    // The fresh file for the stream of the path, "@eaDir" made when missing
    // (an older layout converted first, as EAOpen does). What stands at the
    // name gives its owner and mode when it is a regular file with one name
    // of root's or of the path's owner, and, with `keep`, its content too
    // (locked meanwhile, as a writer in place would lock it). False with
    // errno and the error state set.
    bool Open(const char *szPath, const char *szStream, bool keep);
    // The same for the sidecar of a file at its path (whose owner counts).
    bool OpenSidecar(const char *szSidecar, const char *szFile, bool keep);
    // Read and write, at the end of what was kept.
    int Fd() const { return fd_.Get(); }
    // Synced, then renamed over the name. False (logged) with the name as it
    // was.
    bool Install();

private:
    bool Begin(bool keep, uid_t owner);

    Place place_;
    core::Folder eaDir_;
    std::string name_;
    std::string temp_;
    base::UniqueFd fd_;
    base::UniqueFd old_;
};

}  // namespace kest::shares::ea

#endif
