/*
 * Creates a uniquely named directory, reads and writes files by name inside it, and deletes it
 * with the object.
 */
#include "support/harness/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kest::test {

ScratchDir::ScratchDir(const std::string &prefix)
{
    std::string templ = "/tmp/" + prefix + ".XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp " + templ);
    }
    path_ = name.data();
}

ScratchDir::~ScratchDir()
{
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string &name, const std::string &content) const
{
    std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing here brings a write error to light; the stream's destructor would hide it.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + *this / name);
    }
}

std::string ScratchDir::Read(const std::string &name) const
{
    std::ifstream in(*this / name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + *this / name);
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> ScratchDir::Names() const
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kest::test
