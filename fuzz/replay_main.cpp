// Runs a fuzz target over every file of the folders (or files) named on the
// command line, for the seed corpora in every build; a crash or a sanitizer
// report fails the run.

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

int RunFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize != nullptr && LLVMFuzzerInitialize(&argc, &argv) != 0) {
        return 1;
    }
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            DIR *dir = opendir(argv[i]);
            while (struct dirent *entry = dir != nullptr ? readdir(dir) : nullptr) {
                if (entry->d_name[0] != '.') {
                    if (RunFile(std::string(argv[i]) + "/" + entry->d_name) != 0) {
                        return 1;
                    }
                    ++inputs;
                }
            }
            if (dir != nullptr) {
                closedir(dir);
            }
        } else if (RunFile(argv[i]) != 0) {
            return 1;
        } else {
            ++inputs;
        }
    }
    printf("%d inputs\n", inputs);
    return inputs > 0 ? 0 : 1;
}
