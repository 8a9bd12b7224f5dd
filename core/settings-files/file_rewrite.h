#ifndef KEST_CORE_FILE_REWRITE_H
#define KEST_CORE_FILE_REWRITE_H

// The atomic rewrite every settings-file writer goes through: the new content
// is written to a temporary file beside the target, synced, given the
// target's owner and mode and renamed over it, and the folder synced, so that
// other processes and a crash see either the old file or the new one, never a
// torn one.

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "file_replace.h"

namespace kest::core {

class FileRewrite {
public:
    // What to do when the target does not exist.
    enum class Missing {
        kFail,           // QLIB_ERR_OPEN_FAILED
        kCreate,         // a new file of mode 0666 & ~umask, owned by the process
        kCreateRealIds,  // a new file of mode 0644, owned by the real user and group
    };

    FileRewrite() = default;
    ~FileRewrite();  // abandons an uncommitted rewrite
    FileRewrite(const FileRewrite &) = delete;
    FileRewrite &operator=(const FileRewrite &) = delete;

    // Opens the target and creates the temporary. 0, or -1 with the code set.
    int Begin(const char *path, Missing missing);
    // The target's content, or null when it is being created.
    FILE *In() const { return in_; }
    FILE *Out() { return replacement_.Out(); }
    bool Creating() const { return in_ == nullptr; }

    // Replaces the target with what was written, once In() was read to its
    // end. A read that stopped short sets readErrorCode; writing, syncing,
    // owner and mode QLIB_ERR_WRITE_FAILED; the rename QLIB_ERR_RENAME_FAILED. On failure the
    // target is untouched and no temporary stays behind, except when the
    // folder could not be synced after the rename (QLIB_ERR_WRITE_FAILED):
    // the new content is in place then, not yet durable. 0 or -1.
    int Commit(int readErrorCode);
    // Leaves the target as it was.
    void Abandon();

private:
    FILE *in_ = nullptr;
    Replacement replacement_;
};

}  // namespace kest::core

#endif
