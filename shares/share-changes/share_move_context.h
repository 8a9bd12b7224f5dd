#ifndef KEST_SHARES_SHARE_MOVE_CONTEXT_H
#define KEST_SHARES_SHARE_MOVE_CONTEXT_H

// One move of a share's data, carried through its steps (KEST_SHARE_MOVE_*)
// by its caller: whether the caller cancelled its copy, and what the staged
// copy read, from the copy to the step that puts it in place and removes its
// source. KESTShareMove runs each step with a context of its own.

#include <string>

#include "file-copy/file_copy_steps.h"
#include "kest_file_copy.h"

namespace kest::shares {

struct ShareMoveContext {
    // The caller's cancellation while a copy of this move runs.
    KEST_COPY_CANCEL_CB callerCancel = nullptr;
    // The copy ends quietly when it is asked to: a move must not take that
    // end for a finished copy.
    bool cancelled = false;
    // The staged copy's name in "@tmp" and what it read; empty when the copy
    // was staged by another move (its source is judged by what the copy
    // carries then).
    std::string staged;
    copy::CopiedFiles copied;
};

// One step of the move of szOld's data to szNew. 0 or -1, as KESTShareMove.
int ShareMoveStep(ShareMoveContext *ctx, const char *szOld, const char *szNew, int step,
                  const KEST_COPY_OPTION *pOption);

// Once the staged copy went in place at szNew: its metadata from "@tmp" and
// the ACL of szOld, while that stands, onto it, as the step that put it there
// does them. For the settling of a move cut short, which cannot tell whether
// they were done. False (logged) when the metadata cannot follow.
bool ShareMoveFollowPlaced(const char *szOld, const char *szNew);

}  // namespace kest::shares

#endif
