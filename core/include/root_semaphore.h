#ifndef KEST_CORE_ROOT_SEMAPHORE_H
#define KEST_CORE_ROOT_SEMAPHORE_H

// System V semaphore sets of one semaphore that root's processes share as a
// lock: 1 free, 0 held. The kernel lets whoever comes first make the set at a
// key, with any mode and value, so a set counts only when root made and owns
// it (or this process's user) and it has one semaphore; it is judged through
// IPC_STAT before each use. Root's set is used as it stands, whatever its
// mode (the running system's programs make theirs open to all): a mode that
// lets others in is narrowed to 0600 with IPC_SET, which keeps its id, value,
// holder and waiters, and a value above one is brought down to one. A set
// another user made is removed and made anew, with a log line. The keys are
// listed in shared_names.h.

#include <ctime>
#include <sys/types.h>

#include "wait_bound.h"

namespace kest::core {

// The id of root's own set at the key. A set made here is made with mode
// 0600 and freed by its maker alone, by an operation, so that its time of
// last operation tells every other process that it is ready; one whose maker
// never freed it for a while (killed between the two calls) is made anew.
// -1 with errno and a log line when no set of root's could be had in a few
// rounds (someone else keeps laying one at the key).
int RootSemaphore(key_t key);

// Whether the set `id` is root's own now (narrowed when it was open to
// others). False with errno: EPERM someone else's, EINVAL or EIDRM gone.
bool RootsOwnSemaphore(int id);

// While the set is held: the process of its last operation, which took it,
// and when that was. False when it is free or cannot be read.
bool SemaphoreHolder(int id, pid_t *pid, time_t *since);

enum class SemTake { kTaken, kTimedOut, kFailed };

// Takes the unit of root's own set `id`, with undo (the kernel gives it back
// should this process die), waiting within the bound; an EINTR spends its
// slice. kFailed with errno: EPERM someone else's set, or the kernel's.
SemTake TakeRootSemaphore(int id, WaitBound &bound);

// Gives the unit back, with undo, only while the set is held: a second give
// changes nothing, so that the set never holds more than one unit. False with
// errno: EAGAIN it was free, EPERM someone else's set, or the kernel's.
bool GiveRootSemaphore(int id);

}  // namespace kest::core

#endif
