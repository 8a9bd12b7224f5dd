#ifndef KEST_MIGRATION_PASSWORD_FORMS_H
#define KEST_MIGRATION_PASSWORD_FORMS_H

// The stored forms of a scrambled password: the first firmware that
// scrambled one kept base64 of its scrambled bytes followed by their 0
// terminator; the current form (QLIBCryptSzEncrypt) encodes no terminator.

#include <string>

namespace kest::migration {

// The first form of a plain password: every byte scrambled (a byte that
// scrambles to 0 is kept) and encoded with the terminator.
std::string FirstScrambledForm(const std::string &plain);

// The current form of a password stored in the first form, made in a buffer
// of cbCurrent bytes: 1 when it differs from the stored text, 0 when that is
// the current form already, -1 (logged) when the stored text is no base64 or
// does not fit. Decoded by byte count, one trailing 0 byte (the old
// terminator) dropped and unscrambled by length, so a 0 byte inside never
// cuts the password; a plain text that holds one is no password.
int RecodeFirstForm(const char *stored, size_t cbCurrent, std::string &current);

}  // namespace kest::migration

#endif
