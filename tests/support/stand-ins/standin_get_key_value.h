#ifndef KEST_TESTS_STANDIN_GET_KEY_VALUE_H
#define KEST_TESTS_STANDIN_GET_KEY_VALUE_H

// A stand-in for the appliance's /bin/get_key_value: "get_key_value FILE KEY"
// prints the value of the first non-comment line whose key is KEY (key and
// value trimmed of blanks, one pair of enclosing double quotes removed) and
// a newline, and exits 0; it prints nothing and exits 1 when the file or the
// key is missing. Its calls are recorded like every stand-in's (StandInCalls).

namespace kest::test {

void InstallGetKeyValueStandIn();

}  // namespace kest::test

#endif
