#ifndef KEST_TESTS_BDB_DUMP_H
#define KEST_TESTS_BDB_DUMP_H

// Reads a key-value database file back with the Berkeley DB 1.85 library's
// own dump tool, so that tests see what is on disk, not what our reader says.

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kest::test {

using BdbRecord = std::pair<std::string, std::string>;  // key and value, bytes as stored

struct BdbDump {
    int status = -1;  // of the tool, as pclose gives it
    std::map<std::string, std::string> header;
    std::vector<BdbRecord> records;  // in the file's key order
};

BdbDump DumpBdb185(const std::string &path);

}  // namespace kest::test

#endif
