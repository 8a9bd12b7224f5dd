/*
 * Runs db_dump185 on a file and parses its text into header fields and records. Lines up to
 * HEADER=END fill the header; the later ones are decoded from hex and paired as key, then value.
 */
#include "support/formats/bdb_dump.h"

#include <cstdio>
#include <sstream>

namespace kest::test {

namespace {

std::string FromHex(const std::string &hex)
{
    std::string bytes;
    // Two digits make one byte, so "6b65" gives "ke"; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace

BdbDump DumpBdb185(const std::string &path)
{
    BdbDump dump;
    FILE *out = popen(("/usr/bin/db_dump185 '" + path + "' 2>/dev/null").c_str(), "r");
    // The status stays -1 here, as no tool ran.
    if (out == nullptr) {
        return dump;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    // The pipe is drained before pclose waits for the tool.
    while ((n = fread(chunk, 1, sizeof chunk, out)) > 0) {
        text.append(chunk, n);
    }
    dump.status = pclose(out);
    std::istringstream lines(text);
    std::string line;
    bool inHeader = true;
    std::vector<std::string> data;
    while (std::getline(lines, line)) {
        if (inHeader) {
            if (line == "HEADER=END") {
                inHeader = false;
            } else if (auto eq = line.find('='); eq != std::string::npos) {
                dump.header[line.substr(0, eq)] = line.substr(eq + 1);
            }
            continue;
        }
        line.erase(0, line.find_first_not_of(' '));
        data.push_back(FromHex(line));
    }
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        dump.records.emplace_back(data[i], data[i + 1]);
    }
    return dump;
}

}  // namespace kest::test
