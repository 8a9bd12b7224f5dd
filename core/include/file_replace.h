#ifndef KEST_CORE_FILE_REPLACE_H
#define KEST_CORE_FILE_REPLACE_H

// Replacing a file whole: the new content goes into a fresh temporary beside
// it (created exclusively under a name nobody can guess, so nothing planted
// there is followed), is synced with its owner and mode, and is renamed over
// the file, whose folder is synced then, so that other processes and a crash
// see the old file or the new one, never a torn one, and the new one once the
// replacement is done.

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "tree_walk.h"

namespace kest::core {

struct ReplaceOptions {
    // The owner and mode (its permission bits) the new file takes; without
    // it, this process's and `mode`.
    const struct stat *like = nullptr;
    mode_t mode = 0644;
    // The new file's modification time set a tick back (StampAsWrittenHere,
    // file_stamp.h), for a writer that records the stamp it leaves.
    bool writtenHere = false;
};

// What failed: making the temporary, writing or syncing it (the target as it
// was), the rename (the same). kWrite also when the folder could not be
// synced after the rename: the new content is in place then, but a power cut
// may still take the rename back.
enum class ReplaceStep { kDone, kOpen, kWrite, kRename };

// A replacement written bit by bit: Begin, write to Fd() or Out(), Commit.
// One not committed is removed when it goes, the target left as it was.
class Replacement {
public:
    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Makes the temporary in the target's folder, reached and held as
    // tree_path.h's OpenTreeParent reaches one (an absolute target), so that
    // the rename goes into the folder the temporary was made in. False with
    // errno.
    bool Begin(const std::string &target, const ReplaceOptions &options = {});
    int Fd() const { return fd_; }
    // A FILE on the temporary, made on first use.
    FILE *Out();
    const std::string &TemporaryPath() const { return temp_; }
    // Flushes, gives owner and mode, syncs, renames, syncs the folder. kDone,
    // or the step that failed with errno (the temporary removed).
    ReplaceStep Commit();
    void Abandon();
    // After a Commit that put the file in place: its status as it stood
    // there, taken from its descriptor (the rename changes its change time).
    const struct stat &Placed() const { return placed_; }

private:
    bool Place();

    std::string target_;
    std::string temp_;
    Folder folder_;         // the target's, held (absolute targets)
    std::string name_;      // the target's name in it
    std::string tempName_;  // the temporary's
    ReplaceOptions options_;
    struct stat like_ = {};
    struct stat placed_ = {};
    int fd_ = -1;
    FILE *out_ = nullptr;
};

// The whole replacement in one call.
ReplaceStep ReplaceFile(const std::string &path, std::string_view content,
                        const ReplaceOptions &options = {});

// `to` replaced whole by a copy of the regular file `from` (reached through a
// link, as a copy reads it). Owner and mode as a copy onto it leaves them: a
// file there keeps its own; a new one takes `from`'s permission bits and this
// process's owner; `options` given decide them instead. kOpen also when
// `from` cannot be read (errno; EINVAL for one that is no regular file).
ReplaceStep ReplaceWithCopy(const std::string &to, const std::string &from,
                            const ReplaceOptions *options = nullptr);

}  // namespace kest::core

#endif
