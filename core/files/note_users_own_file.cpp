// The statement of trust_note.h, to the tests' trust checker when one is
// linked in.

#include "trust_note.h"

extern "C" void kest_trust_users_own_file(int fd) __attribute__((weak));

namespace kest::core {

void NoteUsersOwnFile(int fd)
{
    if (kest_trust_users_own_file != nullptr) {
        kest_trust_users_own_file(fd);
    }
}

}  // namespace kest::core
