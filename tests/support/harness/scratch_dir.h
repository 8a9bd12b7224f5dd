#ifndef KEST_TESTS_SCRATCH_DIR_H
#define KEST_TESTS_SCRATCH_DIR_H

// A fresh directory under /tmp for a test that runs directly on this
// machine; removed with everything in it when the object goes.

#include <string>
#include <vector>

namespace kest::test {

class ScratchDir {
public:
    explicit ScratchDir(const std::string &prefix = "kest-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &Path() const { return path_; }
    // The path of name inside the directory.
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Creates (or replaces) the file name with exactly this content; throws
    // when it cannot.
    void Write(const std::string &name, const std::string &content) const;
    // The whole content of the file name; throws when it cannot be read.
    std::string Read(const std::string &name) const;
    // The names of the directory's entries, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

}  // namespace kest::test

#endif
