#include "support/stand-ins/stub_library.h"

#include <cstdio>
#include <stdexcept>

#include "support/appliance/appliance.h"

namespace kest::test {

namespace {

// Renames every whole occurrence of the symbol in the library's string
// tables, so that lookups by its name fail.
void HideSymbol(std::string &library, const std::string &symbol)
{
    const std::string name = std::string(1, '\0') + symbol + '\0';
    size_t found = 0;
    for (size_t at = library.find(name); at != std::string::npos; at = library.find(name, at + 1)) {
        library[at + 1] = '_';
        ++found;
    }
    if (found == 0) {
        throw std::runtime_error("the library has no symbol " + symbol);
    }
}

}  // namespace

void InstallStubLibrary(const std::string &built, const std::string &installed,
                        const std::set<std::string> &missing)
{
    std::string copy = ReadFile(built);
    for (const std::string &symbol : missing) {
        HideSymbol(copy, symbol);
    }
    const std::string fresh = installed + ".new";
    WriteFile(fresh, copy, 0755);
    if (rename(fresh.c_str(), installed.c_str()) != 0) {
        throw std::runtime_error("cannot install " + installed);
    }
}

}  // namespace kest::test
