#ifndef KEST_SERVICES_PAP_SECRET_LINE_H
#define KEST_SERVICES_PAP_SECRET_LINE_H

// An account line of the PPPoE client's pap-secrets ("user * password"). pppd
// splits a line into words: blanks apart them, double quotes keep blanks in
// one, a backslash takes the next character as it is, and a "#" between words
// begins a comment.

#include <string>

namespace kest::services {

// The line of an account (user name not escaped): both fields in double
// quotes with a backslash before every backslash, quote and "#", so that
// pppd reads back exactly the texts given. A password beginning with "@" is
// a file name to pppd however it is written: the caller refuses it.
std::string PapSecretLineWrite(const std::string &user, const std::string &password);

// The password of the line when it is the account of the escaped user name:
// true. A line of three words with the server "*" is read as pppd reads it;
// any other (as older firmware wrote them) as the text before a "*" between
// blanks and the text after it, trimmed. Comment lines are no account.
bool PapSecretLineRead(const std::string &line, const std::string &escapedUser,
                       std::string *password);

}  // namespace kest::services

#endif
