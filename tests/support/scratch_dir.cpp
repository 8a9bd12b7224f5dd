/*
 * Makes a uniquely named folder under /tmp that lasts as long as its object.
 */
#include "support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kest::test {

ScratchDir::ScratchDir(const std::string &prefix)
{
    std::string templ = "/tmp/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X's in place, so it gets a writable, NUL-terminated copy.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp " + templ);
    }
    path_ = name.data();
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kest::test
