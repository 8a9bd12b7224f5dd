#ifndef KEST_TESTS_STANDIN_STORAGE_FORMS_H
#define KEST_TESTS_STANDIN_STORAGE_FORMS_H

// The command forms the storage stand-ins (standin_storage.h) know: one row
// per form, the words after the program's name with "<arg>" for any one
// word, and the handler that answers it. A new form is a new row.

#include <string>
#include <vector>

namespace kest::test::standin {

using Words = std::vector<std::string>;

struct Form {
    const char *program;  // "mdadm", "vgs", ...
    Words pattern;
    // The exit status; `args` are the words that stood for "<arg>".
    int (*run)(const Words &args);
};

// Every form, in the order they are tried.
const std::vector<Form> &Forms();

// The exit status of a call of `program` with `words`: its fate's, its
// canned output's, its form's, or 3 when no form matches.
int Run(const std::string &program, const Words &words);

// Where the canned output of a program is kept.
std::string CannedOutputPath(const std::string &program);
// Where the fates of calls are kept: "<program> <exit status> <signal> [<word>]" lines.
std::string FatesPath();
// The calls counted since SetStorageFateAtCall, and its "<nth> <exit status>
// <signal>" line.
std::string CallCountPath();
std::string FateAtCallPath();
// The array_state of arrays made by `mdadm -C`, when set.
std::string CreatedArrayStatePath();

}  // namespace kest::test::standin

#endif
