#ifndef KEST_MIGRATION_INFO_KEY_MOVE_H
#define KEST_MIGRATION_INFO_KEY_MOVE_H

// Moving a key of the system information file to a new name.

namespace kest::migration {

enum class InfoKeyMove {
    kMoved,    // the new key holds the value, the old one is gone
    kMissing,  // the old key could not be read: nothing changed
    kFailed,   // adding the new key or removing the old one failed
};

// Adds `to` with the value of `from`, then removes `from`, each step tried
// and a failure logged ("Failed to get|add|remove KEY in FILE." and the
// error, with `separator` between the two, as each step has always written
// it).
InfoKeyMove MoveInfoKey(const char *from, const char *to, const char *separator);

}  // namespace kest::migration

#endif
